// Reading Debian copyright files and writing the notices text. Kept free of I/O so the
// build script and its tests share it.

export const RULE = "=".repeat(80);

// Debian short names whose meaning is exactly an SPDX identifier. Anything else keeps
// the name the file gives, since a guess would misstate the licence.
const SPDX = {
  "Apache-2.0": "Apache-2.0",
  Expat: "MIT",
  MIT: "MIT",
  ISC: "ISC",
  Zlib: "Zlib",
  "BSD-2-clause": "BSD-2-Clause",
  "BSD-3-clause": "BSD-3-Clause",
  "BSD-4-clause": "BSD-4-Clause",
  "GPL-2": "GPL-2.0-only",
  "GPL-2+": "GPL-2.0-or-later",
  "GPL-3": "GPL-3.0-only",
  "GPL-3+": "GPL-3.0-or-later",
  "LGPL-2": "LGPL-2.0-only",
  "LGPL-2+": "LGPL-2.0-or-later",
  "LGPL-2.1": "LGPL-2.1-only",
  "LGPL-2.1+": "LGPL-2.1-or-later",
  "LGPL-3": "LGPL-3.0-only",
  "LGPL-3+": "LGPL-3.0-or-later",
  "MPL-2.0": "MPL-2.0",
  "CC0-1.0": "CC0-1.0",
  "Unicode-DFS-2016": "Unicode-DFS-2016",
  "Unicode-3.0": "Unicode-3.0",
  "OpenSSL": "OpenSSL",
  curl: "curl",
  "public-domain": "LicenseRef-public-domain",
};

export function spdxOf(name) {
  return Object.hasOwn(SPDX, name) ? SPDX[name] : name;
}

/** Splits a deb822 document into paragraphs of field → value (continuation lines kept). */
function paragraphs(text) {
  const out = [];
  let fields = null;
  let last = null;
  for (const line of text.replace(/\r\n?/g, "\n").split("\n")) {
    if (line.trim() === "") {
      if (fields) out.push(fields);
      fields = null;
      last = null;
      continue;
    }
    if (/^[ \t]/.test(line)) {
      if (fields && last) fields[last] += "\n" + line.trim();
      continue;
    }
    const m = /^([A-Za-z][A-Za-z0-9-]*):\s*(.*)$/.exec(line);
    if (!m) continue;
    fields ??= {};
    last = m[1].toLowerCase();
    fields[last] = m[2];
  }
  if (fields) out.push(fields);
  return out;
}

/**
 * What a copyright file says: whether it is machine-readable, the licences it names
 * (SPDX where exact), and the shared licence texts it points to.
 */
export function parseCopyright(text) {
  const first = paragraphs(text)[0] ?? {};
  const machine = /copyright-format|dep5/i.test(first.format ?? "");
  const licenses = new Set();
  if (machine) {
    for (const p of paragraphs(text)) {
      if (!("files" in p) || !p.license) continue;
      const head = p.license.split("\n")[0].trim();
      for (const part of head.split(/\s+(?:or|and)\s+|\s*[|,]\s*/i)) {
        const name = part.replace(/^\(|\)$/g, "").trim();
        if (name) licenses.add(spdxOf(name));
      }
    }
  }
  const commons = new Set();
  for (const m of text.matchAll(/\/usr\/share\/common-licenses\/([A-Za-z0-9][A-Za-z0-9.+_-]*[A-Za-z0-9+])/g)) commons.add(m[1]);
  return { machine, licenses: [...licenses].sort(), commons: [...commons].sort() };
}

/** One framed block of the notices text. */
export function block(expression, appliesTo, body) {
  const lines = [RULE, expression, RULE, "", "Applies to:", ...appliesTo.map((l) => `  - ${l}`), "", body.trimEnd(), ""];
  return lines.join("\n");
}

/**
 * The notices text. `packages`: { name, version, libraries: [name], copyright } per Debian
 * package; `commons`: name → text of the shared licences the files point to.
 */
export function noticesText(packages, commons) {
  const sorted = [...packages].sort((a, b) => a.name.localeCompare(b.name));
  const users = new Map();
  const blocks = sorted.map((pkg) => {
    const info = parseCopyright(pkg.copyright);
    for (const c of info.commons) if (commons.has(c)) users.set(c, [...(users.get(c) ?? []), `${pkg.name} ${pkg.version}`]);
    const expression = info.licenses.length ? info.licenses.join(" / ") : "See the notice below";
    const libs = [...pkg.libraries].sort().map((lib) => `${lib} ${pkg.version}`);
    return block(expression, libs, `Debian package ${pkg.name} ${pkg.version}:\n\n${pkg.copyright}`);
  });
  for (const name of [...users.keys()].sort()) {
    blocks.push(block(spdxOf(name), users.get(name), commons.get(name)));
  }
  return blocks.join("\n");
}
