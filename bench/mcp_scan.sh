#!/usr/bin/env bash
# One scan_exact_duplicates call through the companion server, as an MCP host
# makes it: initialize, then the tool call over line-delimited JSON-RPC; the
# server ends when its input closes. Used by compare.sh to time whole calls.
#   bench/mcp_scan.sh DIR
set -euo pipefail
server=${DORVANE_MCP_SERVER:-$(cd "$(dirname "$0")/.." && pwd)/build/mcp-server/dorvane-mcp-server}
dir=$1
case $dir in *[\"\\]*) echo "unsupported path: $dir" >&2; exit 2 ;; esac
printf '%s\n' \
  '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}' \
  '{"jsonrpc":"2.0","method":"notifications/initialized"}' \
  "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"scan_exact_duplicates\",\"arguments\":{\"paths\":[\"$dir\"],\"max_groups\":1000000}}}" |
  "$server"
