// A large stored workspace as local_data_get answers it: sorted keys, text GraphQL variables.

export const BIG_BODY_CHARS = 100 * 1024;

function body(i: number, chars: number): string {
  const item = `{"id":${i},"name":"item ${i}","tags":["alpha","beta","gamma"],"active":true,"score":${(i * 7) % 101}}`;
  let text = "[";
  while (text.length < chars) text += (text.length > 1 ? "," : "") + item;
  return text + "]";
}

function request(p: number, f: number, r: number, bodyChars: number) {
  const i = (p * 10 + f) * 100 + r;
  return {
    auth: null,
    authMode: "project",
    baseUrlMode: "project",
    body: body(i, bodyChars),
    bodyType: "json",
    endpoint: `/api/v1/resources/${i}?expand=owner&page=${r}`,
    formData: [],
    graphQlVariables: "{}",
    headers: [
      { enabled: true, id: `h1-${i}`, key: "Accept", value: "application/json" },
      { enabled: true, id: `h2-${i}`, key: "X-Trace", value: `trace-${i}` },
      { enabled: false, id: `h3-${i}`, key: "X-Debug", value: "1" },
    ],
    id: `rq-${i.toString(16).padStart(20, "0")}`,
    method: ["GET", "POST", "PUT", "PATCH", "DELETE"][i % 5],
    name: `Request ${i}`,
    params: [
      { enabled: true, id: `p1-${i}`, key: "expand", value: "owner" },
      { enabled: true, id: `p2-${i}`, key: "page", value: String(r) },
    ],
    type: "request",
    variables: [],
  };
}

/** 10 projects × 10 folders × 100 requests, about 10 MB of JSON; the first request carries a 100 KB body. */
export function bigWorkspace(): unknown[] {
  const projects = [];
  for (let p = 0; p < 10; p++) {
    const folders = [];
    for (let f = 0; f < 10; f++) {
      const requests = [];
      for (let r = 0; r < 100; r++) {
        const first = p === 0 && f === 0 && r === 0;
        requests.push(request(p, f, r, first ? BIG_BODY_CHARS : 300));
      }
      folders.push({ children: requests, id: `fd-${p}-${f}`, name: `Folder ${f}`, type: "folder" });
    }
    projects.push({
      baseUrl: "",
      baseUrls: [{ id: `bu-${p}`, name: "Default", value: "https://api.example.test" }],
      children: folders,
      id: `pj-${p}`,
      name: `Project ${p}`,
      tokens: [{ authType: "bearer", id: `tk-${p}`, name: "Default", username: "", value: "secret" }],
      type: "project",
      variables: [],
    });
  }
  return projects;
}
