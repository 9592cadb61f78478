// The browser tests: every web/tests/*.test.mjs, one feature a file, each in
// a headless Chromium of its own, one file at a time; then a check that no
// page of any of them logged an error.
//   node web/test.mjs [BUILD_FOLDER [FEATURE...]]   (./dev web-test builds and runs them all)
// FEATURE picks files by name (touch, rides, ...). PORT=... serves the page on
// that port instead of a free one.
import { run } from 'node:test';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { finished } from 'node:stream/promises';
import { fileURLToPath } from 'node:url';
import { inspect } from 'node:util';

// A file that hangs is stopped: the longest (rides) takes about 70 s.
const FILE_LIMIT_MS = 5 * 60 * 1000;

const here = dirname(fileURLToPath(import.meta.url));
const [folder = join(here, '..', 'build-web'), ...features] = process.argv.slice(2);
const tests = join(here, 'tests');
const files = readdirSync(tests).filter((name) => name.endsWith('.test.mjs'))
  .filter((name) => !features.length || features.includes(name.slice(0, -'.test.mjs'.length))).sort();
if (!files.length) {
  console.error(`web/test.mjs: no test file in web/tests/ for ${features.join(', ')}`);
  process.exit(2);
}

const logs = mkdtempSync(join(tmpdir(), 'thornwhirl-web-test-'));
process.env.THORNWHIRL_WEB_BUILD = resolve(folder);
process.env.THORNWHIRL_CONSOLE_LOG = join(logs, 'console.log');

// Each test as it ends, what the files print (figures), the failures again at
// the end, and the closing count.
async function* lines(source) {
  let passed = 0, skipped = 0;
  const failures = [];
  for await (const { type, data } of source) {
    if (type === 'test:stdout' || type === 'test:stderr') {
      yield data.message;
    } else if (type === 'test:diagnostic') {
      // The runner's own counts are left for the closing line.
      if (!/^(tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) /.test(data.message)) yield `ℹ ${data.message}\n`;
    } else if (type === 'test:pass' && data.skip !== undefined) {
      skipped++;
      yield `- ${data.name} (skipped${typeof data.skip === 'string' ? `: ${data.skip}` : ''})\n`;
    } else if (type === 'test:pass') {
      passed++;
      yield `✔ ${data.name} (${Math.round(data.details.duration_ms)} ms)\n`;
    } else if (type === 'test:fail') {
      const failure = `✖ ${data.name}\n${inspect(data.details.error, { depth: 4 })}\n`;
      failures.push(failure);
      yield failure;
    }
  }
  if (failures.length) yield `\nFailing:\n${failures.join('')}`;
  yield `\n${passed} passed, ${failures.length} failed, ${skipped} skipped\n`;
}

const stream = run({ files: [...files, 'console.mjs'].map((name) => join(tests, name)), concurrency: 1,
                     timeout: FILE_LIMIT_MS });
stream.on('test:fail', () => { process.exitCode = 1; });
const report = stream.compose(lines);
report.pipe(process.stdout);
await finished(report);
rmSync(logs, { recursive: true, force: true });
