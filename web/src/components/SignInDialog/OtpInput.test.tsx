import { fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { describe, expect, it, vi } from "vitest";
import { backspaceInCode, OtpInput, pastedCode, typeIntoCode } from "./OtpInput";

describe("the code rules", () => {
  it.each([
    ["a first digit", "", 0, "1", { code: "1", focus: 1 }],
    ["a digit past the end lands after the last digit", "12", 4, "3", { code: "123", focus: 5 }],
    ["over a digit replaces it", "123456", 2, "9", { code: "129456", focus: 3 }],
    ["non-digits are dropped", "1", 1, "a2", { code: "12", focus: 2 }],
    ["several digits fill the next boxes", "1", 1, "2345678", { code: "123456", focus: 5 }],
    ["nothing but non-digits changes nothing", "12", 2, "x", null],
  ])("typing: %s", (_name, code, box, typed, expected) => {
    expect(typeIntoCode(code, box, typed)).toEqual(expected);
  });

  it.each([
    ["in a box holding a digit cuts the code there", "123456", 2, { code: "12", focus: 2 }],
    ["in an empty box removes the digit before it", "12", 2, { code: "1", focus: 1 }],
    ["in an empty box past the end moves back one box", "12", 4, { code: "12", focus: 3 }],
    ["in an empty first box does nothing", "", 0, null],
  ])("backspace %s", (_name, code, box, expected) => {
    expect(backspaceInCode(code, box)).toEqual(expected);
  });

  it.each([
    ["Your code: 123-456.", "123456"],
    ["12 34 56 78", "123456"],
    ["42", "42"],
    ["none", null],
  ])("paste %s", (text, code) => {
    expect(pastedCode(text)).toBe(code);
  });
});

function Harness({ onComplete }: { onComplete: (code: string) => void }) {
  const [code, setCode] = useState("");
  return <OtpInput value={code} onChange={setCode} onComplete={onComplete} />;
}

describe("OtpInput", () => {
  const boxes = () => screen.getAllByRole("textbox") as HTMLInputElement[];

  it("takes digits box by box, moves the focus and completes at six", () => {
    const onComplete = vi.fn();
    render(<Harness onComplete={onComplete} />);
    expect(document.activeElement).toBe(boxes()[0]);
    for (const [i, digit] of [..."12345"].entries()) {
      fireEvent.input(boxes()[i] as HTMLInputElement, { target: { value: digit } });
    }
    expect(document.activeElement).toBe(boxes()[5]);
    expect(onComplete).not.toHaveBeenCalled();
    fireEvent.input(boxes()[5] as HTMLInputElement, { target: { value: "6" } });
    expect(onComplete).toHaveBeenCalledWith("123456");
    expect(boxes().map((b) => b.value).join("")).toBe("123456");

    fireEvent.keyDown(boxes()[2] as HTMLInputElement, { key: "Backspace" });
    expect(boxes().map((b) => b.value)).toEqual(["1", "2", "", "", "", ""]);
    fireEvent.keyDown(boxes()[2] as HTMLInputElement, { key: "ArrowLeft" });
    expect(document.activeElement).toBe(boxes()[1]);
  });

  it("a letter leaves the box as it was", () => {
    render(<Harness onComplete={vi.fn()} />);
    fireEvent.input(boxes()[0] as HTMLInputElement, { target: { value: "a" } });
    expect(boxes()[0]?.value).toBe("");
  });

  it("a paste anywhere replaces the code and completes with six digits", () => {
    const onComplete = vi.fn();
    render(<Harness onComplete={onComplete} />);
    fireEvent.paste(boxes()[3] as HTMLInputElement, { clipboardData: { getData: () => "code 98-76-54 ok" } });
    expect(boxes().map((b) => b.value).join("")).toBe("987654");
    expect(onComplete).toHaveBeenCalledWith("987654");
    expect(document.activeElement).toBe(boxes()[5]);
  });
});
