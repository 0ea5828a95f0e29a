// Compares every table, user and system, of every Access file (encrypted ones too) in
// a folder with what an independent reader (mdb-reader) makes of it, cell for
// cell, after bringing both to one form. Run through scripts/check-realdata.sh.
//
//   node check-realdata.mjs JETDB FOLDER MDB_READER_DIR [--verbose]
//
// A file that asks for a password is read with PASSWORD from the
// environment ("password" when unset, as in the real files we check).
// Prints one line per table that differs or fails, then the totals; exits 1
// when any table differs.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [jetdb, folder, readerDir, ...flags] = process.argv.slice(2);
const verbose = flags.includes("--verbose");
const password = process.env.PASSWORD ?? "password";
const require = createRequire(join(readerDir, "package.json"));
const { default: MDBReader } = await import(pathToFileURL(require.resolve("mdb-reader")).href);

// RFC 4180, keeping apart an empty quoted field ("") from an empty one (NULL).
function parseCsv(text) {
    const rows = [];
    let row = [], i = 0;
    while (i < text.length) {
        let field, quoted = false;
        if (text[i] === '"') {
            quoted = true;
            let j = i + 1, out = "";
            for (;;) {
                const q = text.indexOf('"', j);
                if (q < 0) throw new Error("unterminated quote");
                out += text.slice(j, q);
                if (text[q + 1] === '"') { out += '"'; j = q + 2; } else { i = q + 1; break; }
            }
            field = out;
        } else {
            let j = i;
            while (j < text.length && text[j] !== "," && text[j] !== "\n") j++;
            field = text.slice(i, j);
            i = j;
        }
        row.push(quoted || field !== "" ? field : null);
        if (text[i] === ",") { i++; continue; }
        if (text[i] === "\n") i++;
        rows.push(row);
        row = [];
    }
    return rows;
}

const f32 = new Float32Array(1);
const roundSingle = (x) => { f32[0] = x; return f32[0]; };
const pad = (n, w) => String(n).padStart(w, "0");

// A decimal text with the scale's zeros and a lone minus of zero removed.
function canonicalDecimal(s) {
    let t = String(s);
    let neg = t.startsWith("-");
    if (neg) t = t.slice(1);
    let [int, frac = ""] = t.split(".");
    int = int.replace(/^0+(?=\d)/, "");
    frac = frac.replace(/0+$/, "");
    if (/^0*$/.test(int) && frac === "") neg = false;
    return (neg ? "-" : "") + (int || "0") + (frac ? "." + frac : "");
}

// The oracle's cell in jetdb's CSV form, or undefined for a cell that
// cannot be compared this way.
function oracleText(type, v) {
    if (v === null || v === undefined) return null;
    switch (type) {
        case "boolean": return v ? "1" : "0";
        case "byte": case "integer": case "long": case "bigint": return String(v);
        case "currency": case "numeric": return canonicalDecimal(v);
        case "float": return { single: v };
        case "double": return { double: v };
        case "datetime": {
            const y = v.getUTCFullYear();
            if (y < 100 || y > 9999) return undefined;
            return { ms: v.getTime() };
        }
        case "binary": case "ole": return Buffer.from(v).toString("hex").toUpperCase();
        case "repid": return "{" + String(v).toUpperCase() + "}";
        case "text": case "memo": return String(v);
        case "datetimextended": {
            // mdb-reader: YYYY.MM.DD HH:MM:SS.nnnnnnnnn; jetdb: YYYY-MM-DD HH:MM:SS.fffffff
            const m = /^(\d{4})\.(\d{2})\.(\d{2}) (\d{2}:\d{2}:\d{2})\.(\d{7})\d{2}$/.exec(String(v));
            return m ? `${m[1]}-${m[2]}-${m[3]} ${m[4]}.${m[5]}` : String(v);
        }
        default: return undefined;  // complex: compared through jsonl
    }
}

function same(expected, got, type) {
    if (expected === null || got === null) return expected === got;
    if (expected.ms !== undefined) {
        // Both round to the millisecond; jetdb writes ".fff" only when
        // the seconds have a fraction.
        const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})(?:\.(\d{3}))?$/.exec(got);
        if (!m) return false;
        return Date.UTC(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6], +(m[7] ?? 0)) === expected.ms;
    }
    if (typeof expected === "object") {
        const x = Number(got);
        if (expected.single !== undefined) return roundSingle(x) === roundSingle(expected.single) || (isNaN(x) && isNaN(expected.single));
        return x === expected.double || (isNaN(x) && isNaN(expected.double));
    }
    if (type === "currency" || type === "numeric") return canonicalDecimal(got) === expected;
    return expected === got;
}

// The table again through --format jsonl, every cell: the JSON value in
// the CSV form where they share one (Boolean 1/0, numbers as text, base64
// as hex), compared as above; and the complex cells, which mdb-reader reads
// as attachments (an array of {name, type, data, url?, timestamp?, flags?}).
let jsonlCells = 0;
function jsonlText(type, v) {
    if (v === null || v === undefined) return null;
    if (typeof v === "boolean") return v ? "1" : "0";
    if (typeof v === "number") return String(v);
    if (type === "binary" || type === "ole") return Buffer.from(v, "base64").toString("hex").toUpperCase();
    return v;
}
function oracleComplex(v) {
    if (v === null || v === undefined) return null;
    return v.map((a) => {
        const o = { name: a.name, type: a.type, data: Buffer.from(a.data).toString("base64") };
        if (a.url) o.url = a.url;
        if (a.timestamp) o.timestamp = a.timestamp;
        if (a.flags) o.flags = a.flags;
        return o;
    });
}
function compareJsonl(path, name, pw, columns, rows) {
    let lines;
    try {
        lines = execFileSync(jetdb, ["export", path, name, "--format", "jsonl", ...pw], { encoding: "utf8", maxBuffer: 1 << 30, stdio: ["ignore", "pipe", "pipe"] })
            .split("\n").filter(Boolean).map((l) => JSON.parse(l));
    } catch (e) {
        return [`jetdb --format jsonl fails: ${String(e.stderr ?? e.message).trim()}`];
    }
    if (lines.length !== rows.length) return [`jetdb --format jsonl gives ${lines.length} rows, mdb-reader ${rows.length}`];
    const keys = columns.map((c) => c.name).join(",");
    if (lines.some((l) => Object.keys(l).join(",") !== keys)) return [`jetdb --format jsonl keys differ from [${keys}]`];
    const cellSame = (c, row, line) => {
        if (c.type === "complex") return JSON.stringify(line[c.name]) === JSON.stringify(oracleComplex(row[c.name]));
        const expected = oracleText(c.type, row[c.name]);
        return expected === undefined || same(expected, jsonlText(c.type, line[c.name]), c.type);
    };
    const rowSame = (row, line) => columns.every((c) => cellSame(c, row, line));
    let order = rows.map((_, r) => r);
    if (!rows.every((row, r) => rowSame(row, lines[r]))) {
        // Overflow rows, as in CSV.
        const left = new Set(lines.keys());
        order = rows.map((row) => {
            for (const r of left) if (rowSame(row, lines[r])) { left.delete(r); return r; }
            return -1;
        });
    }
    const diffs = [];
    rows.forEach((row, r) => columns.forEach((c) => {
        if (c.type !== "complex" && oracleText(c.type, row[c.name]) === undefined) return;
        jsonlCells++;
        const line = lines[order[r] >= 0 ? order[r] : r];
        if (!cellSame(c, row, line))
            diffs.push(`row ${r} ${c.name} (${c.type}): jetdb ${JSON.stringify(line[c.name]).slice(0, 200)}, mdb-reader ${JSON.stringify(c.type === "complex" ? oracleComplex(row[c.name]) : row[c.name]).slice(0, 200)}`);
    }));
    return diffs;
}

const files = readdirSync(folder).filter((f) => /\.(mdb|accdb)$/i.test(f)).sort();
let tables = 0, agreeing = 0, cells = 0, skipped = 0;
const problems = [];
const reordered = [];
const unreadable = [];
const encrypted = [];
for (const file of files) {
    const path = join(folder, file);
    let reader, pw = [];
    try {
        reader = new MDBReader(readFileSync(path));
        reader.getTableNames();
    } catch (e) {
        try {
            reader = new MDBReader(readFileSync(path), { password });
            reader.getTableNames();
            pw = ["--password", password];
        } catch (e2) {
            if (verbose) console.log(`${file}: not read by mdb-reader (${e2.message}); left out`);
            continue;
        }
    }
    const list = () => execFileSync(jetdb, ["tables", path, "--system", ...pw], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] })
        .split("\n").filter(Boolean);
    let ours;
    try {
        try {
            ours = list();
        } catch (e) {
            if (!/password/.test(String(e.stderr)) || pw.length) throw e;
            pw = ["--password", password];
            ours = list();
        }
    } catch (e) {
        if (/is encrypted/.test(String(e.stderr))) {
            encrypted.push(file);
            continue;
        }
        problems.push(`${file}: jetdb tables fails: ${String(e.stderr).trim()}`);
        continue;
    }
    const theirs = reader.getTableNames({ systemTables: true });
    if ([...ours].sort().join("\n") !== [...theirs].sort().join("\n"))
        problems.push(`${file}: table lists differ: jetdb [${ours}] mdb-reader [${theirs}]`);
    for (const name of theirs) {
        tables++;
        const where = `${file} / ${name}`;
        let table, rows;
        try {
            table = reader.getTable(name);
            rows = table.getData();
        } catch (e) {
            // Neither oracle reads every type (0x11, the long fixed binary
            // of MSysAccessObjects): such a table is listed, not compared.
            unreadable.push(`${where} (${e.message})`);
            continue;
        }
        let csv;
        try {
            csv = parseCsv(execFileSync(jetdb, ["export", path, name, ...pw], { encoding: "utf8", maxBuffer: 1 << 30, stdio: ["ignore", "pipe", "pipe"] }));
        } catch (e) {
            problems.push(`${where}: jetdb fails: ${String(e.stderr).trim()}`);
            continue;
        }
        const columns = table.getColumns();
        const header = csv.shift() ?? [];
        if (header.join(",") !== columns.map((c) => c.name).join(",")) {
            problems.push(`${where}: columns differ: jetdb [${header}] mdb-reader [${columns.map((c) => c.name)}]`);
            continue;
        }
        if (csv.length !== rows.length) {
            problems.push(`${where}: jetdb gives ${csv.length} rows, mdb-reader ${rows.length}`);
            continue;
        }
        const compare = (order) => {
            const diffs = [];
            rows.forEach((row, r) => columns.forEach((c, k) => {
                const expected = oracleText(c.type, row[c.name]);
                if (expected === undefined) { if (!order) skipped++; return; }
                if (!order) cells++;
                const got = csv[order ? order[r] : r][k];
                if (!same(expected, got, c.type))
                    diffs.push(`row ${r} ${c.name} (${c.type}): jetdb ${JSON.stringify(got)}, mdb-reader ${JSON.stringify(expected)}`);
            }));
            return diffs;
        };
        const jsonlDiffs = compareJsonl(path, name, pw, columns, rows);
        if (jsonlDiffs.length) {
            problems.push(`${where}: ${jsonlDiffs.length} cells of --format jsonl differ, first: ${jsonlDiffs.slice(0, verbose ? 20 : 3).join("; ")}`);
            continue;
        }
        const diffs = compare(null);
        if (!diffs.length) {
            agreeing++;
            continue;
        }
        // A row moved to another page (an overflow row) comes where its
        // pointer is from jetdb, where its bytes are from mdb-reader: match
        // each oracle row with a jetdb row that has the same cells.
        const left = new Set(csv.keys());
        const order = rows.map((row) => {
            for (const r of left) {
                if (columns.every((c, k) => {
                    const e = oracleText(c.type, row[c.name]);
                    return e === undefined || same(e, csv[r][k], c.type);
                })) { left.delete(r); return r; }
            }
            return -1;
        });
        if (!order.includes(-1)) {
            agreeing++;
            reordered.push(where);
            continue;
        }
        problems.push(`${where}: ${diffs.length} cells differ, first: ${diffs.slice(0, verbose ? 20 : 3).join("; ")}`);
    }
}
for (const p of problems) console.log(p);
if (encrypted.length)
    console.log(`left out, encrypted: ${encrypted.join(", ")}`);
if (unreadable.length)
    console.log(`not compared, mdb-reader cannot read them: ${unreadable.join(", ")}`);
if (reordered.length)
    console.log(`same rows in another order (overflow rows): ${reordered.join(", ")}`);
console.log(`${tables} tables of ${files.length} files, ${agreeing} agree, ${problems.length} problems, `
    + `${unreadable.length} unreadable by mdb-reader; ${cells} cells compared, `
    + `${skipped} left out (complex columns, dates outside 100-9999); ${jsonlCells} cells compared through --format jsonl, complex ones too`);
process.exit(problems.length ? 1 : 0);
