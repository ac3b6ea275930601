// The window's single line of feedback, bottom right, above every dialog.
import "./Toast.css";

export function Toast({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <div class="toast" role="status">
      <span class="toast-text">{text}</span>
      <button type="button" class="toast-dismiss" aria-label="Dismiss" onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}
