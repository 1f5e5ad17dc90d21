#!/usr/bin/env python3
"""Counts the wine server requests of each timed frame of input_bench.

    server_requests.py TRACE...

TRACE is what the wine server wrote with WINEDEBUG=+server while
`input_bench <module> [queries] trace` ran. The benchmark marks each row and
each frame with a request that names it (find_atom of "tunebridge row ...",
"tunebridge frame", "tunebridge frame end"); the requests the benchmark's
thread makes between a frame's two marks are the frame's.
"""
import collections
import re
import sys

REQUEST = re.compile(r'^([0-9a-f]{4}): (\w+)\( (.*)$')
MARK = re.compile(r'name=L"tunebridge (.*)"')


def rows_of(path):
    rows = []  # (name, frames, Counter of request names)
    thread = None
    row = None
    in_frame = False
    with open(path, errors='replace') as trace:
        for line in trace:
            request = REQUEST.match(line)
            if request is None:
                continue
            tid, name, rest = request.groups()
            mark = MARK.search(rest) if name == 'find_atom' else None
            if mark is not None:
                what = mark.group(1)
                thread = tid
                if what.startswith('row ') and what != 'row end':
                    row = [what[4:], 0, collections.Counter()]
                    rows.append(row)
                elif what == 'row end':
                    row = None
                elif what == 'frame':
                    in_frame = row is not None
                    if in_frame:
                        row[1] += 1
                elif what == 'frame end':
                    in_frame = False
                continue
            if in_frame and tid == thread:
                row[2][name] += 1
    return rows


def main():
    for path in sys.argv[1:]:
        print(f'wine server requests a frame ({path}):')
        for name, frames, requests in rows_of(path):
            total = sum(requests.values()) / frames if frames else 0
            each = ', '.join(f'{request} {count / frames:.2f}'
                             for request, count in requests.most_common())
            print(f'  {name:<26} {total:5.2f} of {frames} frames' + (f'  ({each})' if each else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
