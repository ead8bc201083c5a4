// A hand-made variables context for component tests.
import type { ReactNode } from "react";
import { vi } from "vitest";
import { buildScopeMap } from "./resolve";
import { normalizeVariableList, type Variable } from "./model";
import { VariablesContext, type VariablesValue } from "./VariablesContext";

/** A hand-made context value; mutations are spies that change nothing. */
export function fakeVariables(globals: unknown[], overrides: Partial<VariablesValue> = {}): VariablesValue {
  const list = normalizeVariableList(globals).map((v) => ({ ...v, scope: v.scope, ownerId: null }) as Variable);
  return {
    ready: true,
    globals: list,
    scopeMap: buildScopeMap(list.filter((v) => v.scope === "global"), null, null),
    currentScopeMap: () => new Map(),
    allVariables: list,
    indexVersion: 0,
    tagsOf: () => [],
    usageCount: () => 0,
    isUsed: () => false,
    activeProjectId: null,
    activeRequestId: null,
    canUseScope: (s) => s === "global",
    addVariable: vi.fn(() => null),
    updateVariable: vi.fn(() => true),
    deleteVariable: vi.fn(() => true),
    moveVariable: vi.fn(() => true),
    writeGlobals: vi.fn(() => []),
    ...overrides,
  };
}

export function WithVariables({ value, children }: { value: VariablesValue; children?: ReactNode }) {
  return <VariablesContext.Provider value={value}>{children}</VariablesContext.Provider>;
}
