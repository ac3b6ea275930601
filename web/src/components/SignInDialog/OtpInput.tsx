// Six one-digit boxes for the two-step code. The code is one contiguous text: a digit typed past its
// end lands right after the last digit, and a paste replaces the whole code.
import { useEffect, useRef } from "preact/hooks";

export const codeLength = 6;

export interface OtpInputProps {
  value: string;
  onChange: (code: string) => void;
  /** Called with the code when it reaches six digits. */
  onComplete: (code: string) => void;
  disabled?: boolean;
}

const digitsOf = (text: string) => text.replace(/\D/g, "");

/** The code after digits are typed into box `box`, and the box that gets the focus. */
export function typeIntoCode(code: string, box: number, typed: string): { code: string; focus: number } | null {
  const digits = digitsOf(typed);
  if (digits === "") return null;
  const next = (code.slice(0, box) + digits + code.slice(box + digits.length)).slice(0, codeLength);
  return { code: next, focus: Math.min(box + digits.length, codeLength - 1) };
}

/** The code after Backspace in box `box`, and the box that gets the focus; null when nothing changes. */
export function backspaceInCode(code: string, box: number): { code: string; focus: number } | null {
  if (box < code.length) return { code: code.slice(0, box), focus: box };
  if (box === 0) return null;
  return { code: code.slice(0, box - 1), focus: box - 1 };
}

/** The digits of a pasted text, at most six; null when there are none. */
export function pastedCode(text: string): string | null {
  const digits = digitsOf(text).slice(0, codeLength);
  return digits === "" ? null : digits;
}

export function OtpInput({ value, onChange, onComplete, disabled = false }: OtpInputProps) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const focusBox = (i: number) => boxes.current[i]?.focus();

  useEffect(() => focusBox(0), []);

  const change = (code: string, focus: number) => {
    onChange(code);
    focusBox(focus);
    if (code.length === codeLength) onComplete(code);
  };

  const onInput = (i: number, event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    const typed = typeIntoCode(value, i, input.value);
    // The box shows the code, whatever was typed into it.
    input.value = value[i] ?? "";
    if (typed !== null) change(typed.code, typed.focus);
  };

  const onKeyDown = (i: number, event: KeyboardEvent) => {
    if (event.key === "Backspace") {
      const next = backspaceInCode(value, i);
      if (next === null) return;
      event.preventDefault();
      onChange(next.code);
      focusBox(next.focus);
    } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
      event.preventDefault();
      focusBox(Math.max(0, Math.min(codeLength - 1, i + (event.key === "ArrowLeft" ? -1 : 1))));
    }
  };

  const onPaste = (event: ClipboardEvent) => {
    event.preventDefault();
    const code = pastedCode(event.clipboardData?.getData("text") ?? "");
    if (code !== null) change(code, Math.min(code.length, codeLength - 1));
  };

  return (
    <div class="otp" role="group" aria-label="Verification code">
      {Array.from({ length: codeLength }, (_, i) => (
        <input
          key={i}
          ref={(el) => {
            boxes.current[i] = el;
          }}
          class="otp-box"
          type="text"
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={1}
          aria-label={`Digit ${i + 1}`}
          value={value[i] ?? ""}
          disabled={disabled}
          onFocus={(e) => e.currentTarget.select()}
          onInput={(e) => onInput(i, e)}
          onKeyDown={(e) => onKeyDown(i, e)}
          onPaste={onPaste}
        />
      ))}
    </div>
  );
}
