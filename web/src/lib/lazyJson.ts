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
  const span = (i: number) => ({
    begin: spans[3 * i] as number,
    end: spans[3 * i + 1] as number,
    last: i + (spans[3 * i + 2] as number),
  });
  const count = spans.length / 3;
  if (!spansFit(span, count, size)) return JSON.parse(read(0, size));
  // Stands for an unread member while its level is parsed. Texts of the reply never hold it:
  // it starts with a character no file name can hold, and its tag is new for each reply.
  const marker = `\u0000${randomTag()}:`;

  // Parses text [begin, end), whose outermost spans run from span `first` to span `last`.
  const parseLevel = (begin: number, end: number, first: number, last: number): unknown => {
    let text = "";
    let at = begin;
    let unreadCount = 0;
    for (let i = first; i <= last; i = span(i).last + 1) {
      const s = span(i);
      text += read(at, s.begin) + JSON.stringify(marker + i);
      at = s.end;
      unreadCount++;
    }
    text += read(at, end);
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
      const s = span(i);
      readOnFirstUse(holder, key, () => parseLevel(s.begin, s.end, i + 1, s.last));
    }
    return value;
  };
  return parseLevel(0, size, 0, count - 1);
}

type Span = { begin: number; end: number; last: number };

/** Spans in document order inside [0, size), each holding exactly the spans up to its `last`. */
function spansFit(span: (i: number) => Span, count: number, size: number): boolean {
  if (!Number.isInteger(count)) return false;
  // The ends of the spans around the current one, the whole text's first.
  const ends: number[] = [size];
  let enclosingEnd = size;
  let previousBegin = -1;
  for (let i = 0; i < count; i++) {
    const { begin, end, last } = span(i);
    while (ends.length > 1 && begin >= enclosingEnd) {
      ends.pop();
      enclosingEnd = ends[ends.length - 1] as number;
    }
    if (begin <= previousBegin || end - begin < 2 || end > enclosingEnd || last >= count) return false;
    if (last > i && span(last).begin >= end) return false;
    if (last + 1 < count && span(last + 1).begin < end) return false;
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
