import { HANG_MS } from "./hang";

// Testing Library's waits (waitFor, findBy…) give up after one second unless told otherwise.
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/dom");
  configure({ asyncUtilTimeout: HANG_MS });
}
