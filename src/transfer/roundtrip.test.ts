// Export then import gives the same tree back, but for ids: in the own format everything,
// in Postman everything a collection can carry (one environment, one project credential,
// no per-request settings or file bytes).
import { describe, expect, it } from "vitest";
import { createAuthConfig, createFolder, createProject, createRequest, type WorkspaceNode } from "../workspace/model";
import { parseImport, serializeExport } from "./pipeline";

const row = (key: string, value: string, enabled = true) => ({ id: "r", key, value, enabled });

/** Requests as users hold them after an import: escapes, references, own auth, every body kind. */
function project(name: string, host: string): WorkspaceNode {
  return createProject({
    name,
    baseUrls: [{ id: "bu", name: "Default", value: host }],
    tokens: [{ id: "tk", name: "Default", authType: "apikey_header", username: "", value: "", apiKeyHeaderName: "X-Key" }],
    variables: [
      { id: "v1", name: "tenant", value: "acme", secret: false, scope: "project" },
      { id: "v2", name: "token", value: "t0k", secret: true, scope: "project" },
    ],
    children: [
      createFolder({
        name: "Search",
        children: [
          createRequest({
            name: "Find",
            endpoint: "/search/?q=a%20b&r=x+y&t={{tenant}}",
            params: [row("q", "a b"), row("debug", "1", false), row("r", "x y"), row("t", "{{tenant}}")],
            headers: [row("Accept", "application/json"), row("X-Off", "1", false)],
            authMode: "none",
          }),
          createRequest({ name: "Own empty token", endpoint: "/t", authMode: "request", auth: createAuthConfig({ authType: "bearer", value: "" }) }),
          createRequest({
            name: "Own key",
            endpoint: "/keys",
            authMode: "request",
            auth: createAuthConfig({ authType: "apikey_query", apiKeyQueryParam: "key", value: "ab+c/d=" }),
          }),
        ],
      }),
      createRequest({
        name: "Login",
        method: "POST",
        endpoint: "/login",
        bodyType: "x-www-form-urlencoded",
        urlEncodedFields: [row("user", "al ice"), row("k&x=1", "v")],
        authMode: "request",
        auth: createAuthConfig({ authType: "basic", username: "alice", value: "" }),
      }),
      createRequest({ name: "Note", method: "PUT", endpoint: "/notes/1", bodyType: "raw", rawMime: "application/xml", body: "<a/>" }),
      createRequest({ name: "Create", method: "POST", endpoint: "/items", body: '{"a":1}' }),
      createRequest({
        name: "Upload",
        method: "POST",
        endpoint: "/files",
        bodyType: "form-data",
        formData: [
          { id: "r", key: "doc", value: "", partType: "file", fileName: "a.pdf", fileMime: "application/pdf", fileData: "", enabled: true },
          { id: "r", key: "note", value: "hi", partType: "text", enabled: true },
        ],
      }),
      createRequest({ name: "Graph", method: "POST", endpoint: "/graphql", bodyType: "graphql", graphQlQuery: "{ me }", graphQlVariables: '{"a":1}', graphQlOperationName: "Me" }),
      createRequest({ name: "Elsewhere", endpoint: "/own", baseUrlMode: "custom", baseUrl: "https://own.example.com" }),
    ],
  });
}

const strip = (v: unknown): unknown =>
  JSON.parse(JSON.stringify(v, (k, x) => (k === "id" || k === "baseUrlId" || k === "authTokenId" ? undefined : x)));

describe("export then import", () => {
  it.each([
    ["Mirevox", "mirevox"],
    ["Postman", "postman"],
  ])("gives an equal project in the %s format", (_label, formatId) => {
    const p = project("API", "https://api.example.com");
    const out = serializeExport(p, { formatId });
    expect(out.warnings).toEqual([]);
    const back = parseImport(out.text);
    // A collection names a file part's file; Postman would read it from disk, an import cannot.
    expect(back.warnings).toEqual(
      formatId === "postman" ? ['"Upload" uploads a.pdf in its form; an import carries file names, not contents, so that part is empty — pick the file on the request before sending.'] : [],
    );
    expect(strip(back.nodes[0])).toEqual(strip(p));
  });

  it.each([
    ["Mirevox", "mirevox"],
    ["Postman", "postman"],
  ])("gives an equal workspace in the %s format", (_label, formatId) => {
    const ws = [project("API", "https://a.example.com"), project("API", "https://b.example.com")];
    const back = parseImport(serializeExport(ws, { formatId, scope: "workspace" }).text);
    expect(back.scope).toBe("workspace");
    expect(strip(back.nodes)).toEqual(strip(ws));
  });

  it("Postman: says what a collection cannot carry", () => {
    const p = project("API", "https://api.example.com");
    const upload = p.children!.find((c) => c.name === "Upload")!;
    (upload.formData as Record<string, unknown>[])[0].fileData = "JVBERg==";
    const out = serializeExport(p, { formatId: "postman" });
    expect(out.warnings).toEqual(['"Upload" has a file part whose contents a Postman collection cannot carry — only the file name was exported.']);
  });
});
