// The rows of the workspace tree, flattened in display order and rendered windowed: only
// the rows in view (and a few either side) are in the document. Every rendered row keeps
// the data attributes the drag hit-test and the reveal rely on.
import { forwardRef, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, useSyncExternalStore, type RefObject } from "react";
import { useT } from "../i18n/react";
import { measure } from "../perf";
import {
  getWalkedRows,
  isSearchExpanded,
  isSearching,
  isVisibleRow,
  subscribeSearchExpansion,
  subscribeSearchResults,
} from "../search/searchStore";
import { isExpanded, subscribeExpansion } from "../tree/expansion";
import type { FlatRow } from "../tree/treeQuery";
import type { WorkspaceStore } from "../workspace/store";
import { INDENT, ROW_PITCH, TreeRow } from "./TreeRow";

const OVERSCAN = 8;
const ENTER_MS = 260;

export function flattenTree(store: Pick<WorkspaceStore, "getProjectIds" | "getChildIds" | "getNode" | "getShapeVersion">): readonly FlatRow[] {
  const filtering = isSearching();
  const walked = filtering ? getWalkedRows(store) : null;
  if (walked) return walked;
  const out: FlatRow[] = [];
  const walk = (ids: readonly string[], depth: number) => {
    for (const id of ids) {
      const node = store.getNode(id);
      if (!node || (filtering && !isVisibleRow(id))) continue;
      out.push({ id, depth });
      if (node.type === "request" || !(isExpanded(id) || isSearchExpanded(id))) continue;
      const kids = store.getChildIds(id);
      if (kids.length === 0) {
        if (!filtering) out.push({ id, depth: depth + 1, empty: true });
      } else walk(kids, depth + 1);
    }
  };
  walk(store.getProjectIds(), 0);
  return out;
}

function sameRows(a: readonly FlatRow[], b: readonly FlatRow[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) {
    if (a[i].id !== b[i].id || a[i].depth !== b[i].depth || !!a[i].empty !== !!b[i].empty) return false;
  }
  return true;
}

/** The flat row list, recomputed when the tree's shape, either expansion set or the search moves. */
function useFlatRows(store: WorkspaceStore): readonly FlatRow[] {
  const cache = useRef<{ rows: readonly FlatRow[]; dirty: boolean; shape: number }>({ rows: [], dirty: true, shape: -1 });
  const subscribe = useCallback(
    (fn: () => void) => {
      const mark = () => {
        cache.current.dirty = true;
        fn();
      };
      // A field's edit leaves the rows as they are: walking ten thousand open siblings on each
      // key typed in a request cost the key more than the rest of its work.
      const markShape = () => {
        if (store.getShapeVersion() !== cache.current.shape) mark();
      };
      const offs = [store.subscribeAny(markShape), subscribeExpansion(mark), subscribeSearchExpansion(mark), subscribeSearchResults(mark)];
      return () => offs.forEach((off) => off());
    },
    [store],
  );
  const get = useCallback(() => {
    const c = cache.current;
    if (c.dirty) {
      c.dirty = false;
      c.shape = store.getShapeVersion();
      const next = measure("tree: flatten", () => flattenTree(store));
      if (!sameRows(next, c.rows)) c.rows = next;
    }
    return c.rows;
  }, [store]);
  return useSyncExternalStore(subscribe, get, get);
}

export interface TreeListHandle {
  /** Scrolls a row into view; answers false while the row is not in the list. */
  scrollToRow(id: string, how: "center" | "nearest", smooth: boolean): boolean;
}

export interface TreeListProps {
  store: WorkspaceStore;
  areaRef: RefObject<HTMLDivElement | null>;
}

export const TreeList = forwardRef<TreeListHandle, TreeListProps>(function TreeList({ store, areaRef }, ref) {
  const t = useT();
  const rows = useFlatRows(store);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const [first, setFirst] = useState(0);
  const [viewport, setViewport] = useState(800);
  const [entering, setEntering] = useState<ReadonlySet<string>>(() => new Set());
  const previous = useRef<readonly FlatRow[] | null>(null);

  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const read = () => setFirst(Math.floor(area.scrollTop / ROW_PITCH));
    read();
    setViewport(area.clientHeight || 800);
    area.addEventListener("scroll", read, { passive: true });
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(() => setViewport(area.clientHeight || 800)) : null;
    observer?.observe(area);
    return () => {
      area.removeEventListener("scroll", read);
      observer?.disconnect();
    };
  }, [areaRef]);

  // Rows that appear because a container opened slide in; not on the first paint, not
  // while filtering, and not rows that only scrolled into view.
  useEffect(() => {
    const before = previous.current;
    previous.current = rows;
    if (!before || isSearching()) return;
    const had = new Set(before.map((r) => (r.empty ? `empty:${r.id}` : r.id)));
    const fresh = new Set<string>();
    for (const r of rows) {
      const key = r.empty ? `empty:${r.id}` : r.id;
      if (!had.has(key)) fresh.add(key);
    }
    if (fresh.size === 0 || fresh.size > 400) return;
    setEntering(fresh);
    const timer = setTimeout(() => setEntering(new Set()), ENTER_MS);
    return () => clearTimeout(timer);
  }, [rows]);

  useImperativeHandle(
    ref,
    () => ({
      scrollToRow(id, how, smooth) {
        const area = areaRef.current;
        const index = rowsRef.current.findIndex((r) => r.id === id && !r.empty);
        if (!area || index < 0) return false;
        const top = index * ROW_PITCH;
        let target = area.scrollTop;
        if (how === "center") target = top - (area.clientHeight - ROW_PITCH) / 2;
        else if (top < area.scrollTop) target = top;
        else if (top + ROW_PITCH > area.scrollTop + area.clientHeight) target = top + ROW_PITCH - area.clientHeight;
        target = Math.max(0, target);
        if (typeof area.scrollTo === "function") area.scrollTo({ top: target, behavior: smooth ? "smooth" : "auto" });
        else area.scrollTop = target;
        return true;
      },
    }),
    [areaRef],
  );

  const start = Math.max(0, first - OVERSCAN);
  const end = Math.min(rows.length, first + Math.ceil(viewport / ROW_PITCH) + OVERSCAN);
  const slice = rows.slice(start, end);

  // Rows are keyed by their place in the list, not by node: when the list under the window
  // changes (a filter keystroke, a folder opening above) each place's row updates in place
  // instead of one row unmounting and another mounting.
  return (
    <div className="tree-spacer" role="presentation" style={{ height: rows.length * ROW_PITCH }}>
      {slice.map((row, i) => {
        const top = (start + i) * ROW_PITCH + 1;
        if (row.empty) {
          return (
            <div
              key={start + i}
              className={entering.has(`empty:${row.id}`) ? "tree-empty tree-enter" : "tree-empty"}
              style={{ transform: `translateY(${top}px)`, paddingLeft: 4 + row.depth * INDENT + 20 }}
            >
              <span className="tree-guides" style={{ width: row.depth * INDENT }} aria-hidden="true" />
              {t("sidebar.tree.emptyFolder")}
            </div>
          );
        }
        return <TreeRow key={start + i} id={row.id} depth={row.depth} top={top} entering={entering.has(row.id)} />;
      })}
    </div>
  );
});
