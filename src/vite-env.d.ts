/// <reference types="vite/client" />

/** The code editor's bundle as the build serves it in parts (none outside a build). */
declare module "virtual:mirevox-editor-parts" {
  const parts: { count: number; globals: readonly string[] };
  export default parts;
}
