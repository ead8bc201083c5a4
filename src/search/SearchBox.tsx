// The filter box of the workspace panel.
import { type KeyboardEvent, type RefObject } from "react";
import { formatNumber } from "../i18n/format";
import { useLocale, useT } from "../i18n/react";
import { Icon } from "../Icon";
import { MIN_QUERY_LENGTH, foldQuery } from "./matcher";
import { clearQuery, moveCursor, prepareSearch, setQuery, useIsSearching, useMatchCount, useSearchQuery, getCursorId } from "./searchStore";

export interface SearchBoxProps {
  inputRef: RefObject<HTMLInputElement | null>;
  onRevealMatch(id: string): void;
  onOpenMatch(id: string): void;
}

export function SearchBox({ inputRef, onRevealMatch, onOpenMatch }: SearchBoxProps) {
  const t = useT();
  const locale = useLocale();
  const query = useSearchQuery();
  const searching = useIsSearching();
  const count = useMatchCount();
  const trimmed = foldQuery(query);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const id = moveCursor(event.key === "ArrowDown" ? 1 : -1);
      if (id) onRevealMatch(id);
    } else if (event.key === "Enter") {
      event.preventDefault();
      // Without a cursor yet, Enter opens the first match.
      const id = getCursorId() ?? moveCursor(1);
      if (id) onOpenMatch(id);
    } else if (event.key === "Escape") {
      if (query) {
        clearQuery();
        event.stopPropagation();
        event.nativeEvent.stopImmediatePropagation();
      } else inputRef.current?.blur();
    }
  };

  let countText: string | null = null;
  if (searching) countText = count === 0 ? t("app.search.noMatches") : formatNumber(count, null, locale);
  else if (trimmed) countText = t("app.search.tooShort", { min: MIN_QUERY_LENGTH });

  return (
    <div className={searching ? "sb-search is-active" : "sb-search"} data-testid="tree-search">
      <Icon.Search size={14} className="sb-search-icon" />
      <input
        ref={inputRef}
        className="sb-search-input"
        type="text"
        spellCheck={false}
        value={query}
        placeholder={t("app.search.placeholder")}
        aria-label={t("app.search.aria")}
        onChange={(e) => setQuery(e.target.value)}
        onFocus={prepareSearch}
        onKeyDown={onKeyDown}
      />
      {countText ? <span className="sb-search-count">{countText}</span> : null}
      {query ? (
        <button
          type="button"
          className="sb-search-clear"
          aria-label={t("app.search.clear")}
          title={t("app.search.clear")}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            clearQuery();
            inputRef.current?.focus();
          }}
        >
          <Icon.Close size={12} />
        </button>
      ) : null}
    </div>
  );
}
