// The one owner of the three variable scopes: the open workspace's globals (loaded per
// workspace, saved whole on every change), the active project's and request's variables
// (read from the store), the usage index, and the mutations every surface uses.
import { createContext, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { localGlobalsGet, localGlobalsSave } from "../desktopBackend";
import { getActiveIds } from "../workspace/activeIds";
import { useApi } from "../connection/services";
import type { WorkspaceStore } from "../workspace/store";
import { useActiveIds } from "../workspace/useWorkspace";
import { dropMirrorOfDeletedWorkspace, readGlobalsMirror, writeGlobalsMirror } from "./globalsMirror";
import {
  createVariable,
  normalizeScope,
  normalizeVariableList,
  SCOPE_GLOBAL,
  SCOPE_PROJECT,
  SCOPE_REQUEST,
  type Scope,
  type Variable,
} from "./model";
import { buildScopeMap, type ScopeMap } from "./resolve";
import { createUsageIndex, type FieldKind } from "./usageIndex";
import { createUsageUpkeep } from "./usageUpkeep";

export interface AddVariableInput {
  name: unknown;
  value?: unknown;
  scope?: unknown;
  secret?: boolean;
}

export interface VariablesValue {
  ready: boolean;
  globals: readonly Variable[];
  scopeMap: ScopeMap;
  /** The scope map built from the store at the moment of the call: what a send uses. */
  currentScopeMap: () => ScopeMap;
  allVariables: readonly Variable[];
  indexVersion: number;
  tagsOf: (name: string) => FieldKind[];
  usageCount: (name: string) => number;
  isUsed: (name: string) => boolean;
  activeProjectId: string | null;
  activeRequestId: string | null;
  canUseScope: (scope: unknown) => boolean;
  addVariable: (input: AddVariableInput) => Variable | null;
  updateVariable: (scope: unknown, ownerId: string | null, id: string, fields: Partial<Variable>) => boolean;
  deleteVariable: (scope: unknown, ownerId: string | null, id: string) => boolean;
  moveVariable: (from: unknown, ownerId: string | null, id: string, to: unknown) => boolean;
  writeGlobals: (list: unknown) => Variable[];
}

export const VariablesContext = createContext<VariablesValue | null>(null);

export function useVariables(): VariablesValue | null {
  return useContext(VariablesContext);
}

export const SAVE_FAILED_WARNING = "mirevox: could not save global variables";

const NONE = () => () => {};

function useVariablesOf(store: WorkspaceStore, id: string | null, type: string): unknown {
  const subscribe = useMemo(() => (id ? (fn: () => void) => store.subscribeNode(id, fn) : NONE), [store, id]);
  // The list's identity: edits elsewhere in the node leave it as it was.
  const get = () => {
    const node = store.getNode(id);
    return node && node.type === type ? (node.variables ?? null) : undefined;
  };
  return useSyncExternalStore(subscribe, get, get);
}

function withScope(list: readonly Variable[], scope: Scope, ownerId: string | null): Variable[] {
  return list.map((v) => ({ ...v, scope, ownerId }));
}

export function VariablesProvider({ children }: { children?: ReactNode }) {
  const api = useApi();
  const { store, updateNode } = api;
  const workspaceId = api.localWorkspaceId || null;
  const ids = useActiveIds();

  const [globals, setGlobals] = useState<Variable[]>([]);
  const [ready, setReady] = useState(false);
  const [indexVersion, setIndexVersion] = useState(0);
  const globalsRef = useRef<Variable[]>(globals);
  // The workspace the globals in memory were loaded for: saves go there, so an edit made
  // while another workspace's list is still loading never lands in the wrong workspace.
  const ownerRef = useRef<string | null>(workspaceId);
  const updateNodeRef = useRef(updateNode);
  updateNodeRef.current = updateNode;

  const [index] = useState(createUsageIndex);
  const [upkeep] = useState(() =>
    createUsageUpkeep({ store, index, getGlobals: () => globalsRef.current, onChange: () => setIndexVersion((v) => v + 1) }),
  );

  useEffect(() => upkeep.start(), [upkeep]);

  useEffect(() => {
    let current = true;
    const requested = workspaceId;
    void (async () => {
      let list: Variable[];
      try {
        list = normalizeVariableList(await localGlobalsGet(requested));
      } catch {
        list = normalizeVariableList(readGlobalsMirror(requested));
      }
      if (!current) return;
      list = withScope(list, SCOPE_GLOBAL, null).map(({ ownerId: _o, ...v }) => v);
      ownerRef.current = requested;
      globalsRef.current = list;
      setGlobals(list);
      upkeep.setGlobals(list);
      setReady(true);
    })();
    return () => {
      current = false;
    };
  }, [workspaceId, upkeep]);

  const workspaceIds = useMemo(() => api.localWorkspaces.map((w) => w.id), [api.localWorkspaces]);
  useEffect(() => {
    dropMirrorOfDeletedWorkspace(workspaceIds);
  }, [workspaceIds]);

  const [actions] = useState(() => {
    const ownerOf = (scope: Scope): string | null => {
      const active = getActiveIds();
      if (scope === SCOPE_PROJECT) return store.getNode(active.project)?.type === "project" ? active.project : null;
      if (scope === SCOPE_REQUEST) return store.getNode(active.request)?.type === "request" ? active.request : null;
      return null;
    };

    const writeGlobals = (list: unknown): Variable[] => {
      const next = normalizeVariableList(list).map((v) => ({ id: v.id, name: v.name, value: v.value, scope: SCOPE_GLOBAL, secret: v.secret }) as Variable);
      globalsRef.current = next;
      setGlobals(next);
      upkeep.setGlobals(next);
      writeGlobalsMirror(next, ownerRef.current);
      localGlobalsSave(next, ownerRef.current).catch((err: unknown) => console.warn(SAVE_FAILED_WARNING, err));
      return next;
    };

    const readList = (scope: Scope, ownerId: string | null): Variable[] => {
      if (scope === SCOPE_GLOBAL) return globalsRef.current.slice();
      return normalizeVariableList(store.getNode(ownerId)?.variables);
    };

    const writeList = (scope: Scope, ownerId: string | null, list: Variable[]): boolean => {
      if (scope === SCOPE_GLOBAL) {
        writeGlobals(list);
        return true;
      }
      if (!ownerId || !store.getNode(ownerId)) return false;
      const variables = normalizeVariableList(list).map((v) => ({ id: v.id, name: v.name, value: v.value, scope, secret: v.secret }));
      updateNodeRef.current(ownerId, { variables });
      return true;
    };

    const canUseScope = (scope: unknown): boolean => {
      const s = normalizeScope(scope);
      return s === SCOPE_GLOBAL || ownerOf(s) !== null;
    };

    const addVariable = ({ name, value, scope, secret }: AddVariableInput): Variable | null => {
      const s = normalizeScope(scope);
      const owner = ownerOf(s);
      if (s !== SCOPE_GLOBAL && !owner) return null;
      const trimmed = name === undefined || name === null ? "" : String(name).trim();
      if (!trimmed) return null;
      const list = readList(s, owner);
      const at = list.findIndex((v) => v.name === trimmed);
      let variable: Variable;
      if (at >= 0) {
        const old = list[at];
        variable = { ...old, value: value === undefined || value === null ? old.value : String(value), secret: !!secret, scope: s };
        list[at] = variable;
      } else {
        variable = createVariable({ name: trimmed, value: value === undefined || value === null ? "" : String(value), secret: !!secret, scope: s });
        list.push(variable);
      }
      return writeList(s, owner, list) ? { ...variable, ownerId: owner } : null;
    };

    const updateVariable = (scope: unknown, ownerId: string | null, id: string, fields: Partial<Variable>): boolean => {
      const s = normalizeScope(scope);
      const list = readList(s, ownerId);
      const at = list.findIndex((v) => v.id === id);
      if (at < 0) return false;
      const next = { ...list[at], ...fields, id, scope: s };
      next.name = String(next.name ?? "").trim();
      // An empty or taken name would drop the variable from its list on the way in.
      if (!next.name || list.some((v, i) => i !== at && v.name === next.name)) return false;
      list[at] = next;
      return writeList(s, ownerId, list);
    };

    const deleteVariable = (scope: unknown, ownerId: string | null, id: string): boolean => {
      const s = normalizeScope(scope);
      return writeList(s, ownerId, readList(s, ownerId).filter((v) => v.id !== id));
    };

    const moveVariable = (from: unknown, ownerId: string | null, id: string, to: unknown): boolean => {
      const src = normalizeScope(from);
      const dst = normalizeScope(to);
      if (src === dst) return true;
      const source = readList(src, ownerId);
      const variable = source.find((v) => v.id === id);
      if (!variable) return false;
      const target = ownerOf(dst);
      if (dst !== SCOPE_GLOBAL && !target) return false;
      const list = readList(dst, target).filter((v) => v.name !== variable.name);
      list.push({ ...variable, scope: dst });
      if (!writeList(dst, target, list)) return false;
      writeList(src, ownerId, source.filter((v) => v.id !== id));
      return true;
    };

    const currentScopeMap = (): ScopeMap => {
      const active = getActiveIds();
      const project = store.getNode(active.project);
      const request = store.getNode(active.request);
      return buildScopeMap(globalsRef.current, project?.type === "project" ? project : null, request?.type === "request" ? request : null);
    };

    return { writeGlobals, canUseScope, addVariable, updateVariable, deleteVariable, moveVariable, currentScopeMap };
  });

  const projectVars = useVariablesOf(store, ids.project, "project");
  const requestVars = useVariablesOf(store, ids.request, "request");
  const activeProjectId = projectVars === undefined ? null : ids.project;
  const activeRequestId = requestVars === undefined ? null : ids.request;

  const scopeMap = useMemo(
    () => buildScopeMap(globals, { variables: projectVars }, { variables: requestVars }),
    [globals, projectVars, requestVars],
  );
  const allVariables = useMemo(
    () => [
      ...withScope(normalizeVariableList(requestVars), SCOPE_REQUEST, activeRequestId),
      ...withScope(normalizeVariableList(projectVars), SCOPE_PROJECT, activeProjectId),
      ...withScope(globals, SCOPE_GLOBAL, null),
    ],
    [globals, projectVars, requestVars, activeProjectId, activeRequestId],
  );

  const value = useMemo<VariablesValue>(
    () => ({
      ...actions,
      ready,
      globals,
      scopeMap,
      allVariables,
      indexVersion,
      tagsOf: index.tagsOf,
      usageCount: index.usageCount,
      isUsed: index.isUsed,
      activeProjectId,
      activeRequestId,
      // Re-made with the active ids, so that consumers re-render when an owner appears.
      canUseScope: (scope: unknown) => actions.canUseScope(scope),
    }),
    [actions, ready, globals, scopeMap, allVariables, indexVersion, index, activeProjectId, activeRequestId],
  );

  return <VariablesContext.Provider value={value}>{children}</VariablesContext.Provider>;
}
