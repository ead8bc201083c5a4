import { describe, expect, it } from "vitest";
import { resolveRequestBaseUrl } from "./baseUrls";

const project = {
  id: "pj",
  baseUrls: [
    { id: "bu-1", name: "Dev", value: "https://dev" },
    { id: "bu-2", name: "", value: "https://prod" },
    { id: "bu-3", name: "", value: "" },
  ],
};

describe("resolveRequestBaseUrl", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>, Record<string, unknown>]>([
    ["deleted own env follows the project", { baseUrlId: "bu-gone" }, { urlId: "bu-2" }, { envId: "bu-2", isOverride: false, titleKey: "main.baseUrl.following", label: "https://prod" }],
    ["own env equal to the selected one", { baseUrlId: "bu-2" }, { urlId: "bu-2" }, { isOverride: false, titleKey: "main.baseUrl.using" }],
    ["own env other than the selected one", { baseUrlId: "bu-1" }, { urlId: "bu-2" }, { isOverride: true, value: "https://dev", label: "Dev" }],
    ["active urlId of another project", {}, { urlId: "bu-elsewhere" }, { envId: "bu-1", value: "https://dev" }],
    ["unnamed empty env", { baseUrlId: "bu-3" }, {}, { label: null, labelKey: "main.baseUrl.unnamed", missing: true }],
    ["custom blank", { baseUrlMode: "custom", baseUrl: "   " }, {}, { value: "", labelKey: "main.baseUrl.custom.none", isOverride: true, missing: false }],
    ["retired none with a URL", { baseUrlMode: "none", baseUrl: "https://x" }, {}, { value: "", mode: "custom" }],
    ["custom URL trimmed", { baseUrlMode: "custom", baseUrl: " https://c " }, {}, { value: "https://c", titleVars: { value: "https://c" } }],
  ])("%s", (_label, request, ids, expected) => {
    expect(resolveRequestBaseUrl(request, project, ids as never)).toMatchObject(expected);
  });

  it("reports a project without environments as missing", () => {
    expect(resolveRequestBaseUrl({}, { baseUrls: [] }, null)).toMatchObject({
      value: "",
      labelKey: "main.baseUrl.noEnvironment",
      missing: true,
      isOverride: false,
    });
  });
});
