import { describe, expect, it } from "vitest";
import { addBaseUrl, addToken, createdActiveIds, editEntry, removeBaseUrl, removeToken, type DialogModel } from "./ProjectDialog";

const model = (over: Partial<DialogModel> = {}): DialogModel => ({ name: "", baseUrls: [], tokens: [], activeUrlId: null, activeTokenId: null, ...over });
const url = (id: string) => ({ id, name: id, value: "" });
const tok = (id: string) => ({ id, name: id, authType: "basic", username: "u", value: "s" });

describe("project dialog rules", () => {
  it("the first base URL added while none is active becomes active; a second does not", () => {
    const first = addBaseUrl(model());
    expect(first.baseUrls).toHaveLength(1);
    expect(first.baseUrls![0]).toMatchObject({ name: "URL 1", value: "" });
    expect(first.activeUrlId).toBe(first.baseUrls![0].id);
    const second = addBaseUrl(model({ baseUrls: first.baseUrls, activeUrlId: first.activeUrlId }));
    expect(second.baseUrls![1].name).toBe("URL 2");
    expect("activeUrlId" in second).toBe(false);
  });

  it.each([
    ["the active one → first remaining", ["a", "b", "c"], "b", "b", "a"],
    ["the first active → the next", ["a", "b"], "a", "a", "b"],
    ["the last one → none", ["a"], "a", "a", null],
    ["another one → unchanged", ["a", "b"], "a", "b", undefined],
  ])("removing %s", (_n, ids, active, removed, want) => {
    const out = removeBaseUrl(model({ baseUrls: ids.map(url), activeUrlId: active }), removed);
    expect(out.activeUrlId).toBe(want);
  });

  it("credentials: adding keeps the active one; removing the active selects no auth", () => {
    const added = addToken(model({ tokens: [tok("t1")], activeTokenId: "t1" }), "Auth 2");
    expect("activeTokenId" in added).toBe(false);
    expect(added.tokens![1]).toMatchObject({ name: "Auth 2", authType: "bearer", apiKeyHeaderName: "X-Api-Key", oauthBodyFormat: "form" });
    expect(removeToken(model({ tokens: [tok("t1"), tok("t2")], activeTokenId: "t1" }), "t1").activeTokenId).toBeNull();
    expect("activeTokenId" in removeToken(model({ tokens: [tok("t1"), tok("t2")], activeTokenId: "t1" }), "t2")).toBe(false);
  });

  it("changing a scheme keeps the other fields", () => {
    expect(editEntry([tok("t1")], "t1", { authType: "bearer" })[0]).toEqual({ ...tok("t1"), authType: "bearer" });
  });

  it.each([
    ["only a name", model({ name: "x" }), { urlId: null, tokenId: null }],
    ["two URLs, none chosen → the first", model({ baseUrls: [url("a"), url("b")] }), { urlId: "a", tokenId: null }],
    ["chosen ones kept", model({ baseUrls: [url("a"), url("b")], activeUrlId: "b", tokens: [tok("t")], activeTokenId: "t" }), { urlId: "b", tokenId: "t" }],
  ])("creating with %s", (_n, draft, want) => {
    expect(createdActiveIds("pj-new", draft)).toEqual({ project: "pj-new", focusId: "pj-new", ...want });
  });
});
