// One line of text that, when too long for its box, loses its start behind a whole "…", so its end stays visible.
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { cutStart } from "./cutStart";
import "./StartCutText.css";

let canvas: CanvasRenderingContext2D | null | undefined;

/** The width the element's font gives a text, without laying anything out. */
function measureWith(element: HTMLElement): ((text: string) => number) | null {
  if (canvas === undefined) canvas = document.createElement("canvas").getContext("2d");
  const context = canvas;
  if (context === null) return null;
  const style = getComputedStyle(element);
  context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  return (text) => context.measureText(text).width;
}

/**
 * The box must get its width from its container, not from its text (a block or a flex item with a
 * basis), or cutting the text would shrink the box and cut again. The full text is its tooltip.
 */
export function StartCutText({ text, class: className }: { text: string; class?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    // Without a layout (a test document) the text stays whole and the box clips it.
    if (!element || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver((entries) => {
      for (const entry of entries) setWidth(entry.contentRect.width);
    });
    watch.observe(element);
    return () => watch.disconnect();
  }, []);
  const shown = useMemo(() => {
    const measure = width !== null && box.current ? measureWith(box.current) : null;
    return measure === null || width === null ? text : cutStart(text, (candidate) => measure(candidate) <= width);
  }, [text, width]);
  return (
    <div ref={box} class={className ? `start-cut ${className}` : "start-cut"} title={text}>
      {shown}
    </div>
  );
}
