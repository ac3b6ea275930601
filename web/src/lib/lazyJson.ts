// Reading a large reply one level at a time. The window lists the reply's large member values
// (objects and arrays that are values of an object's keys) as spans; each stays unread until the
// page first uses it, so the page decodes and parses only the parts it shows.

/** The reply's bytes [begin, end) as text. */
export type ReadText = (begin: number, end: number) => string;

/**
 * The reply as JSON.parse would give it, with each spanned member read on first use.
 * `spans` holds [begin, end, nested] per span in document order, `nested` being the number of
 * spans inside it, which follow it directly. Spans that do not fit the text are ignored and the
 * whole text is parsed at once.
 */
export function readLazyJson(read: ReadText, size: number, spans: Uint32Array): unknown {
  // Span i: begin at 3i, end at 3i + 1, the number of spans nested in it at 3i + 2.
  const at = (k: number) => spans[k] as number;
  const lastInside = (i: number) => i + at(3 * i + 2);
  const count = spans.length / 3;
  if (!spansFit(spans, size)) return JSON.parse(read(0, size));
  // Stands for an unread member while its level is parsed. Texts of the reply never hold it:
  // it starts with a character no file name can hold, and its tag is new for each reply.
  const marker = `\u0000${randomTag()}:`;

  // Parses text [begin, end), whose outermost spans run from span `first` to span `last`.
  const parseLevel = (begin: number, end: number, first: number, last: number): unknown => {
    let text = "";
    let from = begin;
    let unreadCount = 0;
    for (let i = first; i <= last; i = lastInside(i) + 1) {
      text += read(from, at(3 * i)) + JSON.stringify(marker + i);
      from = at(3 * i + 1);
      unreadCount++;
    }
    text += read(from, end);
    if (unreadCount === 0) return JSON.parse(text);

    const unread: [Record<string, unknown>, string, number][] = [];
    const value: unknown = JSON.parse(text, function (this: Record<string, unknown>, key: string, v: unknown) {
      if (typeof v === "string" && v.startsWith(marker)) {
        unread.push([this, key, Number(v.slice(marker.length))]);
        return null;
      }
      return v;
    });
    if (unread.length !== unreadCount) throw new Error("a span of the reply is not a member value");
    for (const [holder, key, i] of unread) {
      readOnFirstUse(holder, key, () => parseLevel(at(3 * i), at(3 * i + 1), i + 1, lastInside(i)));
    }
    return value;
  };
  return parseLevel(0, size, 0, count - 1);
}

/** Spans in document order inside [0, size), each holding exactly the `nested` spans after it. */
function spansFit(spans: Uint32Array, size: number): boolean {
  if (spans.length % 3 !== 0) return false;
  const count = spans.length / 3;
  const at = (k: number) => spans[k] as number;
  // The ends of the spans around the current one, the whole text's first.
  const ends: number[] = [size];
  let enclosingEnd = size;
  let previousBegin = -1;
  for (let i = 0; i < count; i++) {
    const begin = at(3 * i);
    const end = at(3 * i + 1);
    const last = i + at(3 * i + 2);
    while (ends.length > 1 && begin >= enclosingEnd) {
      ends.pop();
      enclosingEnd = ends[ends.length - 1] as number;
    }
    if (begin <= previousBegin || end - begin < 2 || end > enclosingEnd || last >= count) return false;
    if (last > i && at(3 * last) >= end) return false;
    if (last + 1 < count && at(3 * (last + 1)) < end) return false;
    previousBegin = begin;
    ends.push(end);
    enclosingEnd = end;
  }
  return true;
}

function randomTag(): string {
  const words = new Uint32Array(4);
  crypto.getRandomValues(words);
  return Array.from(words, (w) => w.toString(36)).join("");
}

/** Defines `key` on `holder` so that its value is loaded on first use, then kept. */
function readOnFirstUse(holder: Record<string, unknown>, key: string, load: () => unknown): void {
  const settle = (value: unknown) =>
    Object.defineProperty(holder, key, { value, writable: true, enumerable: true, configurable: true });
  Object.defineProperty(holder, key, {
    enumerable: true,
    configurable: true,
    get() {
      const value = load();
      settle(value);
      return value;
    },
    set: settle,
  });
}
