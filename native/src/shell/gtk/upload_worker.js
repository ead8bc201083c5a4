"use strict";
// Does what the page's uploadHere does, off the page's thread. The text comes in slices, in
// order, and goes on in pieces of at most PIECE characters, each its own request: WebKit hands
// a worker's request body over on the page's thread, where one of megabytes holds the page
// for a tenth of a second. The pieces' ids, joined with commas, name the whole text.
var PIECE = 256 * 1024;
var encoder = new TextEncoder();
var jobs = new Map();

function send(token, text) {
  var bytes = encoder.encode(text);
  var headers = { "X-Mirevox-Token": token, "X-Mirevox-Length": String(bytes.byteLength) };
  return fetch("/__mv/args", { method: "POST", headers: headers, body: bytes, cache: "no-store" }).then(
    function (response) {
      if (!response.ok) throw "were refused";
      return response.text();
    },
    function (err) { throw "could not be sent (" + String(err && err.message ? err.message : err) + ")"; }
  );
}

onmessage = function (event) {
  var m = event.data;
  var job = jobs.get(m.n);
  if (!job) {
    job = { rest: "", ids: [], sent: Promise.resolve() };
    jobs.set(m.n, job);
  }
  job.rest += m.part;
  while (job.rest.length >= PIECE || (m.last && job.rest.length > 0)) {
    var cut = Math.min(PIECE, job.rest.length);
    // A character of two code units stays whole: a lone half would go as U+FFFD.
    var unit = job.rest.charCodeAt(cut - 1);
    if ((cut < job.rest.length || !m.last) && unit >= 0xd800 && unit <= 0xdbff) cut -= 1;
    var piece = job.rest.slice(0, cut);
    job.rest = job.rest.slice(cut);
    job.sent = job.sent.then(function (piece) {
      return send(m.t, piece).then(function (id) { job.ids.push(id); });
    }.bind(null, piece));
  }
  if (!m.last) return;
  jobs.delete(m.n);
  job.sent.then(
    function () { postMessage({ n: m.n, id: job.ids.join(",") }); },
    function (why) { postMessage({ n: m.n, error: String(why) }); }
  );
};
