// The update banner at the top of the main area. No update is ever offered yet, so it draws nothing.

export function UpdateBar() {
  return null;
}
