export interface EditorParts {
  parts: string[];
  globals: string[];
}
export function declaredNames(statement: unknown): string[];
export function splitBundle(src: string, count: number, otherGlobals?: Set<string>): EditorParts | null;
export function editorBundleParts(files: string[], count: number, read: (rel: string) => string): EditorParts | null;
