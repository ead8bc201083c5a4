// Reading a server-sent-event stream as its chunks arrive. Follows the event-stream format:
// lines end with CR, LF or CRLF (a chunk may end between the two), the data lines of one
// event are joined with line feeds, and a blank line dispatches the event.

export type SseCallback = (event: string, data: string) => void;

export interface SseParser {
  push(text: string): void;
  /** The stream ended: a last line without its line end still counts, and so does a pending event. */
  flush(): void;
}

export function createSseIncrementalParser(onEvent: SseCallback): SseParser {
  let buffer = "";
  // A chunk that ended on CR: a LF opening the next one belongs to the same line end.
  let skipLf = false;
  let eventName = "";
  let data: string[] = [];

  const dispatch = () => {
    if (data.length > 0) onEvent(eventName || "message", data.join("\n"));
    data = [];
    eventName = "";
  };

  const line = (text: string) => {
    if (text === "") return dispatch();
    if (text.startsWith(":")) return;
    const colon = text.indexOf(":");
    const field = colon < 0 ? text : text.slice(0, colon);
    let value = colon < 0 ? "" : text.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") eventName = value.trim();
    else if (field === "data") data.push(value);
    // id, retry and unknown fields change nothing shown here.
  };

  return {
    push(text: string) {
      if (!text) return;
      let chunk = text;
      if (skipLf) {
        skipLf = false;
        if (chunk.startsWith("\n")) chunk = chunk.slice(1);
      }
      // What the buffer held has no line end, so only the new text is scanned.
      let i = buffer.length;
      buffer += chunk;
      let start = 0;
      for (; i < buffer.length; i++) {
        const c = buffer.charCodeAt(i);
        if (c !== 10 && c !== 13) continue;
        line(buffer.slice(start, i));
        if (c === 13) {
          if (i + 1 === buffer.length) skipLf = true;
          else if (buffer.charCodeAt(i + 1) === 10) i++;
        }
        start = i + 1;
      }
      buffer = buffer.slice(start);
    },
    flush() {
      if (buffer !== "") line(buffer);
      buffer = "";
      skipLf = false;
      dispatch();
    },
  };
}
