// End-to-end test of dorvane-mcp-server: the official MCP client drives the
// real program over stdio (one JSON message per line), then the test speaks
// Content-Length framing to it directly. Duplicate groups are checked against
// SHA-256 digests computed here. Usage: node e2e.test.mjs <server binary>
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const binary = process.argv[2];
if (!binary) {
  console.error('usage: node e2e.test.mjs <dorvane-mcp-server>');
  process.exit(2);
}
setTimeout(() => {
  console.error('e2e: timed out');
  process.exit(1);
}, 90_000).unref();

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-mcp-e2e-'));
const root = path.join(work, 'tree');
const home = path.join(work, 'home');
const debugLog = path.join(work, 'logs', 'server.log');

function write(relative, content) {
  const file = path.join(root, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
  return file;
}

// The fixture: two duplicate groups, a same-size impostor, a hidden copy and
// a lone file.
const photo = Buffer.alloc(50_000, 0);
for (let i = 0; i < photo.length; i++) photo[i] = (i * 31 + 7) % 251;
write('a/one.txt', 'alpha-content\n');
write('b/two.txt', 'alpha-content\n');
write('b/deeper/three.txt', 'alpha-content\n');
write('impostor.txt', 'alpha-contenX\n');
write('.hidden.txt', 'alpha-content\n');
write('photo.jpg', photo);
write('nested/photo-copy.jpg', photo);
write('unique.bin', 'only once');
fs.mkdirSync(path.join(home, 'Downloads'), { recursive: true });

// Expected groups from our own digests over the visible files.
function visibleFiles(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name.startsWith('.')) return [];
    const full = path.join(folder, entry.name);
    return entry.isDirectory() ? visibleFiles(full) : [full];
  });
}
const byDigest = new Map();
for (const file of visibleFiles(root)) {
  const digest = createHash('sha256').update(fs.readFileSync(file)).digest('hex');
  byDigest.set(digest, [...(byDigest.get(digest) ?? []), file]);
}
const expectedGroups = [...byDigest].filter(([, files]) => files.length > 1)
  .map(([hash, files]) => ({ hash, files: files.sort() }))
  .sort((a, b) => a.hash.localeCompare(b.hash));
assert.equal(expectedGroups.length, 2);

function groupsOf(result) {
  return result.groups.map((g) => ({ hash: g.hash, files: g.files.map((f) => f.path).sort() }))
    .sort((a, b) => a.hash.localeCompare(b.hash));
}

const childEnv = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), DORVANE_MCP_DEBUG_LOG: debugLog };

async function throughTheSdk() {
  const transport = new StdioClientTransport({ command: binary, args: [], env: childEnv, stderr: 'pipe' });
  const client = new Client({ name: 'dorvane-e2e', version: '1.0.0' });
  await client.connect(transport);
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'dorvane-files-mcp', version: '0.1.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    await client.ping();

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['scan_exact_duplicates', 'resolve_common_paths']);
    assert.deepEqual(tools[0].inputSchema.required, ['paths']);

    const scan = await client.callTool({ name: 'scan_exact_duplicates', arguments: { paths: [root] } });
    assert.ok(!scan.isError);
    assert.deepEqual(scan.content, [{ type: 'text', text: 'Scan completed: 2 duplicate groups found.' }]);
    const result = scan.structuredContent;
    assert.deepEqual(groupsOf(result), expectedGroups);
    assert.equal(result.files_considered, 7);
    assert.equal(result.groups_found, 2);
    assert.equal(result.groups_returned, 2);
    // Largest reclaimable space first: the 50,000-byte photo pair.
    assert.equal(result.groups[0].reclaimable_bytes, photo.length);
    assert.equal(result.groups[1].reclaimable_bytes, 2 * 'alpha-content\n'.length);
    assert.equal(result.groups[1].file_count, 3);
    assert.match(result.scan_started_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.equal(result.stats.errors_count, 0);

    const capped = await client.callTool({
      name: 'scan_exact_duplicates',
      arguments: { paths: [root, path.join(root, 'b')], max_groups: 0, include_hidden: true },
    });
    assert.equal(capped.structuredContent.groups_found, 2);
    assert.equal(capped.structuredContent.groups_returned, 1);
    assert.equal(capped.structuredContent.files_considered, 8);  // the hidden copy; b/ only once

    const refused = await client.callTool({ name: 'scan_exact_duplicates', arguments: { paths: [] } });
    assert.equal(refused.isError, true);
    assert.deepEqual(refused.content, [{ type: 'text', text: "'paths' must be a non-empty array of strings" }]);

    const resolved = await client.callTool({
      name: 'resolve_common_paths',
      arguments: { terms: ['Downloads', 'my home', root, 'Documents', 'nowhere/x'] },
    });
    assert.deepEqual(resolved.structuredContent, {
      resolved_count: 3,
      resolved: [
        { term: 'Downloads', path: path.join(home, 'Downloads'), exists: true, kind: 'directory' },
        { term: 'my home', path: home, exists: true, kind: 'directory' },
        { term: root, path: root, exists: true, kind: 'directory' },
      ],
      unresolved_terms: ['Documents', 'nowhere/x'],
    });
    assert.deepEqual(resolved.content, [{ type: 'text', text: 'Resolved 3 path candidate(s).' }]);

    await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), /Unknown tool: no_such_tool/);
  } finally {
    await client.close();
  }
  const log = fs.readFileSync(debugLog, 'utf8');
  assert.match(log, /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[server\] server_start pid=\d+$/m);
  assert.match(log, /\] \[server\] transport_mode=line_delimited_json$/m);
  assert.match(log, /\] \[server\] request method=initialize has_id=yes$/m);
  assert.match(log, /\] \[server\] request method=notifications\/initialized has_id=no$/m);
}

// Reads Content-Length framed replies from a child's standard output.
function framedReader(stream) {
  let buffer = Buffer.alloc(0);
  const waiting = [];
  const replies = [];
  const pump = () => {
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) break;
      const match = /^Content-Length: (\d+)$/.exec(buffer.subarray(0, end).toString('utf8'));
      assert.ok(match, `bad header: ${buffer.subarray(0, end)}`);
      const length = Number(match[1]);
      if (buffer.length < end + 4 + length) break;
      replies.push(JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString('utf8')));
      buffer = buffer.subarray(end + 4 + length);
    }
    while (waiting.length && replies.length) waiting.shift()(replies.shift());
  };
  stream.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    pump();
  });
  return () => new Promise((resolve) => {
    waiting.push(resolve);
    pump();
  });
}

function framed(message) {
  const body = Buffer.from(JSON.stringify(message), 'utf8');
  return [Buffer.from(`Content-Length: ${body.length}\r\n\r\n`, 'utf8'), body];
}

async function contentLengthFraming() {
  const child = spawn(binary, [], { env: childEnv, stdio: ['pipe', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const next = framedReader(child.stdout);
  const send = (message) => {
    const [header, body] = framed(message);
    child.stdin.write(header);  // header and body in two writes, as the desktop probe does
    child.stdin.write(body);
  };

  send({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { protocolVersion: '2024-11-05', capabilities: {}, clientInfo: { name: 'probe', version: '1' } } });
  send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  send({ jsonrpc: '2.0', id: 2, method: 'tools/list' });
  const init = await next();
  assert.deepEqual(init, {
    jsonrpc: '2.0', id: 1,
    result: { protocolVersion: '2024-11-05', serverInfo: { name: 'dorvane-files-mcp', version: '0.1.0' }, capabilities: { tools: { listChanged: false } } },
  });
  const list = await next();
  assert.equal(list.id, 2);
  assert.equal(list.result.tools.length, 2);

  send({ jsonrpc: '2.0', id: 3, method: 'tools/call', params: { name: 'scan_exact_duplicates', arguments: { paths: [root] } } });
  const scan = await next();
  assert.equal(scan.id, 3);
  assert.deepEqual(groupsOf(scan.result.structuredContent), expectedGroups);

  // A line-mode message after the first framed one is still answered framed.
  child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: 4, method: 'ping' }) + '\n');
  assert.deepEqual(await next(), { jsonrpc: '2.0', id: 4, result: {} });
  child.stdin.write('Content-Length: 0\r\n\r\n');
  assert.deepEqual(await next(), { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Invalid JSON' } });

  child.stdin.end();
  assert.deepEqual(await exited, { code: 0, signal: null });
}

function utilityCommands() {
  const selfTest = spawnSync(binary, ['--self-test'], { encoding: 'utf8' });
  assert.equal(selfTest.status, 0);
  assert.equal(selfTest.stderr, '');
  const report = JSON.parse(selfTest.stdout);
  assert.equal(report.status, 'ok');
  assert.equal(report.checks_passed, 4);
  assert.equal(report.checks_total, 4);
  const version = spawnSync(binary, ['--version', '--self-test'], { encoding: 'utf8' });
  assert.equal(version.status, 0);
  assert.equal(version.stdout, '0.1.0\n');
}

try {
  utilityCommands();
  await throughTheSdk();
  await contentLengthFraming();
  console.log('e2e: 3 passed, 0 failed');
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
