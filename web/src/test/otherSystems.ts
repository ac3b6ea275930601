// Names of each system's own tools, settings and places, which a text shown on another system
// must not use. Windows itself stays allowed everywhere: the "Previous Windows installation" quick
// win names the files of a Windows volume, wherever it is mounted.

const macNames = ["macOS", "Xcode", "simulator", "Homebrew", "CocoaPods", "Finder", "System Settings",
  "System Preferences", "Time Machine", "Spotlight", "Keychain"];
const windowsNames = ["File Explorer", "Recycle Bin", "shadow copies", "Control Panel", "AppData", "this PC"];
const linuxNames = ["/proc", "/sys", "~/.cache", "Nautilus"];

export function otherSystemsNames(platform: "macos" | "windows" | "linux"): string[] {
  if (platform === "macos") return [...windowsNames, ...linuxNames];
  if (platform === "windows") return [...macNames, ...linuxNames];
  return [...macNames, ...windowsNames];
}
