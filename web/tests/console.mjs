// Run last by web/test.mjs: what every page of every test file logged as an
// error or threw uncaught.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';

const log = process.env.THORNWHIRL_CONSOLE_LOG;

test('no errors in the browser console', () => {
  assert.ok(log, 'web/test.mjs names the file the pages\' errors go to');
  const problems = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
  assert.deepEqual(problems, []);
});
