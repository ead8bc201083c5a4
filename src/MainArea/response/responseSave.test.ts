import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import type { ResponseState } from "../sendRun";
import { detectExtension, parseContentDispositionFilename, sanitizeFilename, saveResponseToFile, suggestResponseFilename } from "./responseSave";
import "../../messages";

const response = (over: Partial<ResponseState>): ResponseState => ({ loading: false, status: 200, isSse: false, data: "", ...over });
const withDisposition = (value: string, over: Partial<ResponseState> = {}) =>
  response({ headers: [{ name: "Content-Disposition", value }], ...over });

describe("file names", () => {
  it.each([
    ["../../etc/passwd", "etc-passwd"],
    ["  my report  .csv ", "my_report_.csv"],
    ["a<b>c:d|e?f*g", "a-b-c-d-e-f-g"],
    [" . .. _ ", "response"],
    ["x".repeat(200), "x".repeat(120)],
    [42, "response"],
  ])("%j → %s", (name, safe) => {
    expect(sanitizeFilename(name)).toBe(safe);
  });

  it.each([
    ["attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf", "résumé.pdf"],
    ["attachment; filename*=utf-8''%E0%A4%A; filename=\"plain.txt\"", "plain.txt"],
    ["attachment; FILENAME = 'quoted name.csv'", "quoted_name.csv"],
    ["inline; filename=data.json; size=3", "data.json"],
    ["attachment; filename=\". . .\"", null],
    ["attachment; filename=response", null],
    ["attachment", null],
  ])("%j → %s", (header, name) => {
    expect(parseContentDispositionFilename(header)).toBe(name);
  });

  it.each([
    ["text/csv; charset=utf-8", "a,b", false, false, "csv"],
    ["application/vnd.custom+json", "", false, false, "json"],
    ["application/atom+xml", "", false, false, "xml"],
    ["application/epub+zip", "", false, false, "zip"],
    ["text/plain", ' {"a":1}', false, false, "json"],
    ["text/plain", "{not json", false, false, "txt"],
    ["text/plain", "a,b\n1,2", false, false, "csv"],
    ["", "<!DOCTYPE html><p>", false, false, "html"],
    ["", "<?xml version='1.0'?><a/>", false, false, "xml"],
    ["", "AAEC", false, true, "bin"],
    ["text/html", "", true, false, "txt"],
    ["", "plain words", false, false, "txt"],
  ])("%j %j sse=%s base64=%s → %s", (type, body, sse, b64, extension) => {
    expect(detectExtension(type, body, sse, b64)).toBe(extension);
  });

  it("prefers the disposition name, keeps its own extension, else appends the detected one", () => {
    expect(suggestResponseFilename(withDisposition("attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf", { contentType: "application/pdf" }))).toBe("résumé.pdf");
    expect(suggestResponseFilename(withDisposition('attachment; filename="report"', { contentType: "text/csv" }))).toBe("report.csv");
    expect(suggestResponseFilename(withDisposition('attachment; filename="../../etc/passwd"'))).toBe("etc-passwd.txt");
    expect(suggestResponseFilename(response({ headers: [{ name: "content-type", value: "image/png" }], bodyEncoding: "base64", data: "iVBOR" }))).toBe("response.png");
    expect(suggestResponseFilename(response({ isSse: true, data: null, sseLines: [] }))).toBe("response.txt");
  });
});

describe("saving", () => {
  let shell: FakeShell | null = null;
  afterEach(() => {
    shell?.uninstall();
    shell = null;
  });

  it("hands the body to the native dialog and maps its three answers", async () => {
    shell = installFakeShell();
    const calls: unknown[] = [];
    const answers: unknown[] = ["/tmp/out.bin", null];
    shell.on("save_response_file", (args: unknown) => {
      calls.push(args);
      const next = answers.shift();
      if (next === undefined) throw "Failed to write file: disk full";
      return next;
    });
    const state = response({ data: "AAEC", bodyEncoding: "base64", contentType: "application/octet-stream" });
    expect(await saveResponseToFile(state)).toEqual({ status: "saved", path: "/tmp/out.bin", filename: "response.bin" });
    expect(calls[0]).toEqual({ args: { defaultFilename: "response.bin", contents: "AAEC", isBase64: true } });
    expect(await saveResponseToFile(state)).toEqual({ status: "cancelled" });
    expect(await saveResponseToFile(state)).toEqual({ status: "error", error: "Failed to write file: disk full" });
  });

  it("refuses a failed send: its error text is not a body", async () => {
    shell = installFakeShell();
    let called = false;
    shell.on("save_response_file", () => {
      called = true;
      return "/tmp/x.txt";
    });
    const outcome = await saveResponseToFile(response({ status: "Error", data: "Request error: connection refused", contentType: "text/plain" }));
    expect(outcome).toEqual({ status: "error", error: expect.stringContaining("no response body to save") });
    expect(called).toBe(false);
  });

  it("writes an event stream one line per event", async () => {
    shell = installFakeShell();
    let contents = "";
    shell.on("save_response_file", (args) => {
      contents = (args.args as { contents: string }).contents;
      return "/tmp/e.txt";
    });
    await saveResponseToFile(response({ isSse: true, data: null, sseLines: [{ event: "tick", data: "1" }, { event: null, data: "2" }] }));
    expect(contents).toBe("[tick] 1\n[message] 2");
  });
});
