// A label with every hit of the folded query marked.
import { memo } from "react";
import { highlightRanges } from "./matcher";

export interface HighlightedTextProps {
  text: string;
  query: string;
  className?: string;
}

export const HighlightedText = memo(function HighlightedText({ text, query, className }: HighlightedTextProps) {
  const ranges = highlightRanges(text, query);
  if (ranges.length === 0) return <span className={className}>{text}</span>;
  const pieces = [];
  let at = 0;
  for (const [from, to] of ranges) {
    if (from > at) pieces.push(text.slice(at, from));
    pieces.push(
      <mark key={from} className="search-hit">
        {text.slice(from, to)}
      </mark>,
    );
    at = to;
  }
  if (at < text.length) pieces.push(text.slice(at));
  return <span className={className}>{pieces}</span>;
});
