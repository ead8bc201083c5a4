// Swagger 2.0 folded into the OpenAPI 3 shape, so one mapping serves both. References are
// left as written: the resolver walks the document as it was read.
import { isObject, type Resolver } from "./refs";

type Obj = Record<string, unknown>;

const SWAGGER_METHODS = ["get", "put", "post", "delete", "options", "head", "patch"];

/**
 * On a folded operation: the media type its form with a file upload declared, when that was not
 * multipart. The request it becomes says so, by the name the tree gives it.
 */
export const FORM_DECLARED = Symbol("form declared as");

export function isSwagger2(doc: unknown): boolean {
  return isObject(doc) && String(doc.swagger ?? "").startsWith("2");
}

function servers(doc: Obj): Obj[] {
  const host = String(doc.host ?? "").trim();
  const basePath = String(doc.basePath ?? "").trim();
  if (!host) return basePath ? [{ url: basePath }] : [];
  const schemes = (Array.isArray(doc.schemes) ? doc.schemes : []).filter((s) => typeof s === "string" && s !== "");
  return (schemes.length > 0 ? schemes : ["https"]).map((s) => ({ url: `${s}://${host}${basePath}` }));
}

function foldOperation(op: Obj, docConsumes: unknown, resolver: Resolver): Obj {
  const params = (Array.isArray(op.parameters) ? op.parameters : []).map((p) => ({ raw: p, value: resolver.object(p).value }));
  const where = (p: Obj) => String(p.in ?? "").toLowerCase();
  const bodyParam = params.find((p) => where(p.value) === "body");
  const formParams = params.filter((p) => where(p.value) === "formdata");
  if (!bodyParam && formParams.length === 0) return op;
  const consumes = (Array.isArray(op.consumes) ? op.consumes : Array.isArray(docConsumes) ? docConsumes : []).filter(
    (m): m is string => typeof m === "string",
  );
  const rest = params.filter((p) => !["body", "formdata"].includes(where(p.value))).map((p) => p.raw);
  let requestBody: Obj;
  let declaredOther = false;
  let type = "";
  if (bodyParam) {
    const type = consumes.find((m) => m.includes("json")) ?? consumes[0] ?? "application/json";
    requestBody = { required: bodyParam.value.required === true, content: { [type]: { schema: bodyParam.value.schema } } };
  } else {
    const hasFile = formParams.some((p) => p.value.type === "file");
    const declared = consumes.find((m) => m.includes("multipart") || m.includes("urlencoded"));
    type = declared ?? (hasFile ? "multipart/form-data" : "application/x-www-form-urlencoded");
    declaredOther = hasFile && !type.includes("multipart");
    const properties: Obj = {};
    const required: string[] = [];
    for (const { value: p } of formParams) {
      const name = String(p.name ?? "");
      if (!name) continue;
      const prop: Obj = p.type === "file" ? { type: "string", format: "binary" } : { type: p.type ?? "string" };
      if (p.type !== "file") {
        if (p.enum !== undefined) prop.enum = p.enum;
        if (p.default !== undefined) prop.default = p.default;
      }
      properties[name] = prop;
      if (p.required === true) required.push(name);
    }
    const schema: Obj = { type: "object", properties };
    if (required.length > 0) schema.required = required;
    requestBody = { content: { [hasFile ? "multipart/form-data" : type]: { schema } } };
  }
  const folded: Obj & { [FORM_DECLARED]?: string } = { ...op, parameters: rest, requestBody };
  if (declaredOther) folded[FORM_DECLARED] = type;
  return folded;
}

function securitySchemes(defs: unknown): Obj {
  const out: Obj = {};
  if (!isObject(defs)) return out;
  for (const [key, def] of Object.entries(defs)) {
    if (!isObject(def)) {
      out[key] = def;
      continue;
    }
    if (def.type === "basic") out[key] = { type: "http", scheme: "basic" };
    else if (def.type === "apiKey") out[key] = { type: "apiKey", in: def.in, name: def.name };
    else if (def.type === "oauth2") {
      const flow = String(def.flow ?? "").toLowerCase();
      const scopes = isObject(def.scopes) ? def.scopes : {};
      const flows: Obj =
        flow === "application"
          ? { clientCredentials: { tokenUrl: def.tokenUrl, scopes } }
          : flow === "password"
            ? { password: { tokenUrl: def.tokenUrl, scopes } }
            : flow === "accesscode"
              ? { authorizationCode: { authorizationUrl: def.authorizationUrl, tokenUrl: def.tokenUrl, scopes } }
              : { implicit: { authorizationUrl: def.authorizationUrl, scopes } };
      out[key] = { type: "oauth2", flows };
    } else out[key] = def;
  }
  return out;
}

export function foldSwagger(doc: Obj, resolver: Resolver): Obj {
  if (!isSwagger2(doc)) return doc;
  const paths: Obj = {};
  for (const [path, raw] of Object.entries(isObject(doc.paths) ? doc.paths : {})) {
    const item = resolver.object(raw).value;
    const folded: Obj = { ...item };
    for (const method of SWAGGER_METHODS) {
      if (isObject(item[method])) folded[method] = foldOperation(item[method] as Obj, doc.consumes, resolver);
    }
    paths[path] = folded;
  }
  const components = isObject(doc.components) ? doc.components : {};
  return {
    ...doc,
    servers: servers(doc),
    paths,
    components: { ...components, securitySchemes: securitySchemes(doc.securityDefinitions) },
  };
}
