// The page's window onto the native side: window.__MIREVOX__, installed before any page
// script. Calls travel as one message each to the "mirevox" handler and are answered
// through its reply; channel messages arrive through __mvDeliver, numbered, and are
// handed on in order.
(function () {
  "use strict";
  if (window.__MIREVOX__ || window.top !== window) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mirevox;
  if (!handler) return;
  var postMessage = handler.postMessage.bind(handler);
  var TOKEN = "%%MV_TOKEN%%";

  // A call's answer comes back through __mvAnswer, named by the key its message carried; the
  // message's own reply only says it arrived. The keys of each document start afresh, so an
  // answer meant for the one before cannot settle a call of this one.
  var answerPrefix = (function () {
    var bytes = new Uint8Array(8);
    if (window.crypto && crypto.getRandomValues) crypto.getRandomValues(bytes);
    else for (var i = 0; i < bytes.length; i++) bytes[i] = Math.floor(Math.random() * 256);
    return Array.from(bytes, function (b) { return (b < 16 ? "0" : "") + b.toString(16); }).join("");
  })();
  var nextAnswer = 0;
  var awaited = new Map(); // key -> { resolve, reject }
  Object.defineProperty(window, "__mvAnswer", {
    value: function (key, text) {
      var call = awaited.get(key);
      if (!call) return;
      awaited.delete(key);
      call.resolve(text);
    },
  });
  // Settles with the answer's text.
  function post(message) {
    var key = answerPrefix + "-" + ++nextAnswer;
    message.q = key;
    return new Promise(function (resolve, reject) {
      awaited.set(key, { resolve: resolve, reject: reject });
      var arrived;
      try {
        arrived = postMessage(message);
      } catch (e) {
        arrived = Promise.reject(e);
      }
      Promise.resolve(arrived).then(null, function (err) {
        if (awaited.delete(key)) reject(err);
      });
    });
  }

  // Every key event the page receives; the native side asks for the count to keep a click
  // behind the keys typed before it.
  var keysSeen = 0;
  function countKey() { keysSeen++; }
  window.addEventListener("keydown", countKey, true);
  window.addEventListener("keyup", countKey, true);
  Object.defineProperty(window, "__mvKeysSeen", { value: function () { return keysSeen; } });

  var channels = new Map(); // id -> WeakRef(Channel)
  var registry = typeof FinalizationRegistry === "function"
    ? new FinalizationRegistry(function (id) { channels.delete(id); })
    : null;
  var nextChannelId = 1;
  var collecting = null; // channels met while serialising one call's arguments
  var calls = 0; // calls made so far; numbers them

  class Channel {
    #id;
    #onmessage = function () {};
    #next = 0;
    #early = new Map();
    #waiters = [];
    #claimedBy = 0;
    constructor(onmessage) {
      this.#id = nextChannelId++;
      if (typeof onmessage === "function") this.#onmessage = onmessage;
      channels.set(this.#id, typeof WeakRef === "function" ? new WeakRef(this) : { deref: () => this });
      if (registry) registry.register(this, this.#id);
    }
    get id() { return this.#id; }
    get onmessage() { return this.#onmessage; }
    set onmessage(fn) { this.#onmessage = typeof fn === "function" ? fn : function () {}; }
    __receive(seq, text) {
      if (seq !== this.#next) { this.#early.set(seq, text); return; }
      this.#hand(text);
      while (this.#early.has(this.#next)) {
        var later = this.#early.get(this.#next);
        this.#early.delete(this.#next);
        this.#hand(later);
      }
      this.#waiters = this.#waiters.filter(function (w) {
        if (w.count > this.#next) return true;
        w.resolve();
        return false;
      }, this);
    }
    #hand(text) {
      this.#next++;
      var message;
      try { message = JSON.parse(text); } catch (e) { return; }
      try { this.#onmessage(message); } catch (e) { console.error(e); }
    }
    __received(count) {
      if (this.#next >= count) return Promise.resolve();
      var self = this;
      return new Promise(function (resolve) { self.#waiters.push({ count: count, resolve: resolve }); });
    }
    // True for the one call that first carries this channel (and again within that call).
    __claim(call) {
      if (this.#claimedBy === 0) this.#claimedBy = call;
      return this.#claimedBy === call;
    }
    toJSON() {
      if (collecting) collecting.push(this);
      return { __mvChannel: this.#id };
    }
  }

  Object.defineProperty(window, "__mvDeliver", {
    value: function (id, seq, text) {
      var ref = channels.get(id);
      var ch = ref && ref.deref();
      if (ch) ch.__receive(seq, text);
    },
  });

  // An argument text longer than this goes ahead of its call as a request body to our own
  // scheme: a script message carries it several times slower and converts it on the native
  // main thread. The call's message then names it. Calls are posted in the order they were
  // made: while a text is on its way, the calls after it wait. The body goes as UTF-8 bytes
  // with their count named, so the native side stops reading there.
  var LONG_ARGUMENTS = 256 * 1024;
  // The shell's own commands take their arguments in the message, whatever their length.
  function goesAhead(length, message) { return length > LONG_ARGUMENTS && message.c.indexOf('"plugin:') !== 0; }
  var fetchText = window.fetch.bind(window);
  var gate = null; // settles once every call made so far has been posted; null when they all were
  // The text's id once stored, or a rejection saying why not. The worker the shell serves
  // at /__mv/upload.js does the same.
  function uploadHere(text) {
    var bytes = new TextEncoder().encode(text);
    var headers = { "X-Mirevox-Token": TOKEN, "X-Mirevox-Length": String(bytes.byteLength) };
    return fetchText("/__mv/args", { method: "POST", headers: headers, body: bytes, cache: "no-store" }).then(
      function (response) {
        if (!response.ok) throw "were refused";
        return response.text();
      },
      function (err) { throw "could not be sent (" + String(err && err.message ? err.message : err) + ")"; }
    );
  }
  // Encoding and sending happen in a worker, off the page's main thread; where none starts,
  // here.
  var uploader; // undefined until first needed; null when no worker could start
  var UPLOAD_SLICE = 1 << 20;
  var PIECES_SLICE = 256 * 1024;
  var HANDOFF_TURN_MS = 8;
  var uploads = new Map();
  var nextUpload = 1;
  function startUploader() {
    try {
      uploader = new Worker("/__mv/upload.js");
    } catch (e) {
      uploader = null;
      return;
    }
    uploader.onmessage = function (event) {
      var job = uploads.get(event.data.n);
      if (!job) return;
      uploads.delete(event.data.n);
      if (event.data.id) job.resolve(event.data.id);
      else job.reject(event.data.error);
    };
    uploader.onerror = function () {
      var jobs = Array.from(uploads.values());
      uploads.clear();
      uploader.terminate();
      uploader = null;
      jobs.forEach(function (job) { job.made.then(function () { return uploadHere(job.pieces.join("")); }).then(job.resolve, job.reject); });
    };
  }
  // A text sent ahead while it is still being made: `add` hands on its next pieces, `end` says
  // it is whole, `drop` that it never will be. `sent` settles with the stored text's id.
  function upload(cmd) {
    if (uploader === undefined) startUploader();
    var n = nextUpload++;
    var job = { pieces: [], at: 0, from: 0, queued: 0, done: false, last: false, waiting: false };
    var made;
    job.made = new Promise(function (resolve, reject) { made = { resolve: resolve, reject: reject }; });
    job.made.catch(function () {});
    var sent = new Promise(function (resolve, reject) {
      job.resolve = resolve;
      job.reject = reject;
    }).then(null, function (why) { throw "Command " + cmd + ": its arguments " + why; });
    // Taken up only once the text is whole; a refusal before that is not left unhandled.
    sent.catch(function () {});
    if (uploader) uploads.set(n, job);
    else job.made.then(function () { return uploadHere(job.pieces.join("")); }).then(job.resolve, job.reject);
    // The next slice, of whole pieces where they are short; a long one is cut. The worker joins
    // them: a list of strings goes to it several times faster than the one string they make.
    function slice() {
      var group = [];
      var size = 0;
      while (job.at < job.pieces.length && size < PIECES_SLICE) {
        var piece = job.pieces[job.at];
        var take = Math.min(piece.length - job.from, UPLOAD_SLICE - size);
        group.push(take === piece.length ? piece : piece.slice(job.from, job.from + take));
        size += take;
        job.from += take;
        if (job.from === piece.length) { job.at++; job.from = 0; }
      }
      job.queued -= size;
      return group;
    }
    // Handing a long string to a worker copies it on this thread (up to 0.1–0.2 s for 8 MB): it
    // goes in slices, as many a task as fit in a few milliseconds, so frames paint between them.
    function handOn() {
      job.waiting = false;
      if (!uploads.has(n) || !uploader) return; // the worker failed: the page sends it whole
      var turn = performance.now();
      while (!job.last && (job.queued >= PIECES_SLICE || job.done)) {
        if (performance.now() - turn >= HANDOFF_TURN_MS) {
          job.waiting = true;
          setTimeout(handOn, 0);
          return;
        }
        var parts = slice();
        job.last = job.done && job.queued === 0;
        uploader.postMessage({ n: n, t: TOKEN, parts: parts, last: job.last });
      }
    }
    return {
      sent: sent,
      add: function (pieces) {
        for (var i = 0; i < pieces.length; i++) {
          job.pieces.push(pieces[i]);
          job.queued += pieces[i].length;
        }
        if (!job.waiting) handOn();
      },
      end: function () {
        job.done = true;
        made.resolve();
        if (!job.waiting) handOn();
      },
      drop: function () {
        made.reject("were never made");
        if (uploads.delete(n) && uploader) uploader.postMessage({ n: n, drop: true });
      },
    };
  }
  // `text`: one string, or the pieces of one (the caller made it a slice at a time and never
  // joined it: a string of megabytes made in one go holds this thread for a tenth of a second).
  function sendAhead(cmd, text) {
    var up = upload(cmd);
    up.add(typeof text === "string" ? [text] : text);
    up.end();
    return up.sent;
  }
  // A text the caller makes in turns (an async iterable of its pieces, a turn's at a time):
  // once long enough to go ahead, what is made is on its way while the rest is made. The
  // message's `a` takes a short one. Settles with the id of one sent ahead, else null.
  function streamAhead(cmd, source, message) {
    var items = source[Symbol.asyncIterator]();
    var pieces = [];
    var length = 0;
    var up = null;
    function next() {
      return items.next().then(function (step) {
        if (step.done) {
          if (up) {
            up.end();
            return up.sent;
          }
          message.a = pieces.join("");
          return null;
        }
        if (up) {
          up.add(step.value);
          return next();
        }
        for (var i = 0; i < step.value.length; i++) {
          pieces.push(step.value[i]);
          length += step.value[i].length;
        }
        if (goesAhead(length, message)) {
          up = upload(cmd);
          up.add(pieces);
          pieces = null;
        }
        return next();
      }, function (err) {
        if (up) up.drop();
        throw err;
      });
    }
    return next();
  }
  function postInOrder(ready, message) {
    var before = gate || Promise.resolve();
    // Settles when the message is posted, holding the answer's promise in a box so that the
    // next call waits for the posting only, not for the answer.
    var posted = before.then(function () { return ready; }).then(function (id) {
      if (id) message.s = id;
      return { reply: post(message) };
    });
    var mine = posted.then(function () {}, function () {});
    gate = mine;
    mine.then(function () { if (gate === mine) gate = null; });
    return posted.then(function (box) { return box.reply; });
  }

  // `argsText`, when given, is the arguments already made into JSON text by the caller (a long
  // one, made a slice at a time: one string or its pieces in order, or an async iterable of its
  // pieces while they are being made); it carries no channels.
  function invoke(cmd, args, argsText) {
    if (argsText && typeof argsText[Symbol.asyncIterator] === "function") {
      var streamed = { t: TOKEN, c: JSON.stringify(String(cmd)), a: "", h: "" };
      return answered(postInOrder(streamAhead(String(cmd), argsText, streamed), streamed), []);
    }
    var held = [];
    var call = ++calls;
    var payload;
    try {
      collecting = held;
      payload = typeof argsText === "string" || Array.isArray(argsText) ? argsText : JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    } finally {
      collecting = null;
    }
    // The name travels as JSON so that it arrives whole. The channels made for this call
    // are named beside the arguments: only those may carry its messages.
    var ids = [];
    held.forEach(function (ch) { if (ch.__claim(call) && ids.indexOf(ch.id) < 0) ids.push(ch.id); });
    var length = typeof payload === "string" ? payload.length : payload.reduce(function (n, p) { return n + p.length; }, 0);
    var message = { t: TOKEN, c: JSON.stringify(String(cmd)), a: "", h: ids.join(",") };
    var sent;
    if (goesAhead(length, message)) {
      sent = postInOrder(sendAhead(String(cmd), payload), message);
    } else {
      message.a = typeof payload === "string" ? payload : payload.join("");
      sent = gate ? postInOrder(null, message) : post(message);
    }
    return answered(sent, held);
  }
  // The call's value once its channels' messages are in.
  function answered(sent, held) {
    return sent.then(
      function (reply) {
        var envelope = JSON.parse(reply);
        var waits = [];
        if (envelope.n) {
          held.forEach(function (ch) {
            var count = envelope.n[ch.id];
            if (count) waits.push(ch.__received(count));
          });
        }
        return Promise.all(waits).then(function () {
          if (envelope.ok) return envelope.v;
          throw envelope.e;
        });
      },
      function (err) { throw String(err && err.message ? err.message : err); }
    );
  }

  var listeners = new Map(); // event id -> channel (kept alive while listening)
  function listen(event, callback) {
    var ch = new Channel(function (message) { callback(message); });
    return invoke("plugin:event|listen", { event: event, target: { kind: "Any" }, handler: ch }).then(function (id) {
      listeners.set(id, ch);
      return function unlisten() {
        listeners.delete(id);
        return invoke("plugin:event|unlisten", { event: event, eventId: id }).catch(function () {});
      };
    });
  }
  function unlisten(event, eventId) {
    listeners.delete(eventId);
    return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload });
  }

  function windowCall(name) {
    return function () { return invoke("plugin:window|" + name, { label: "main" }); };
  }
  var currentWindow = Object.freeze({
    label: "main",
    minimize: windowCall("minimize"),
    maximize: windowCall("maximize"),
    unmaximize: windowCall("unmaximize"),
    toggleMaximize: windowCall("toggle_maximize"),
    close: windowCall("close"),
    destroy: windowCall("destroy"),
    isMaximized: windowCall("is_maximized"),
    startDragging: windowCall("start_dragging"),
    onResized: function (callback) {
      return listen("mirevox://resize", function (event) { callback(event); });
    },
    onCloseRequested: function (callback) {
      return listen("mirevox://close-requested", function (event) {
        var prevented = false;
        var request = Object.assign({}, event, {
          preventDefault: function () { prevented = true; },
          isPreventDefault: function () { return prevented; },
        });
        Promise.resolve()
          .then(function () { return callback(request); })
          .then(function () { if (!prevented) return currentWindow.destroy(); },
                function (err) { console.error(err); });
      });
    },
  });

  function message(text, options) {
    var o = typeof options === "string" ? { title: options } : options || {};
    return invoke("plugin:dialog|message", {
      message: String(text),
      title: o.title === undefined ? null : o.title,
      kind: o.kind === undefined ? null : o.kind,
      buttons: o.buttons === undefined ? "Ok" : o.buttons,
      // Given (even empty) only for the program's own messages, which the box shows whole.
      shorter: o.shorter === undefined ? null : o.shorter,
    });
  }

  function logAt(level) {
    return function (text) { return invoke("plugin:log|log", { level: level, message: String(text) }); };
  }

  window.alert = function (text) {
    message(text === undefined ? "" : text).catch(function () {});
  };
  window.confirm = function (text) {
    return message(text === undefined ? "" : text, { buttons: "OkCancel" }).then(
      function (answer) { return answer === true; },
      function () { return false; }
    );
  };

  Object.defineProperty(window, "__MIREVOX__", {
    value: Object.freeze({
      core: Object.freeze({ invoke: invoke, Channel: Channel }),
      window: Object.freeze({ getCurrentWindow: function () { return currentWindow; } }),
      event: Object.freeze({ listen: listen, unlisten: unlisten, emit: emit }),
      dialog: Object.freeze({ message: message }),
      log: Object.freeze({ trace: logAt(1), debug: logAt(2), info: logAt(3), warn: logAt(4), error: logAt(5) }),
      opener: Object.freeze({
        openUrl: function (url) { return invoke("plugin:opener|open_url", { url: String(url) }); },
      }),
    }),
  });
})();
