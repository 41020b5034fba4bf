#!/usr/bin/env python3
"""Peak memory of `mbtool map dump` and `mbtool map build` on a 10,000-node
map, against the map file's size.

    bench/map_dump_memory.py [--mbtool build/bin/mbtool] [--nodes 10000]
                             [--keep DIR] [--reference DIR]

Writes a generated map as JSON (the shape `map build` reads, with texts that
need escaping, monitors and links), builds it into an .mbd file, dumps it
and reports the maximum resident set size of each command (/usr/bin/time,
Debian package time) as a multiple of the .mbd file's size. --reference DIR
compares the dumps of the generated map and of data/demo.mbd byte for byte
with big.json and demo.json in DIR (written by an earlier run with --keep
DIR, for instance of another mbtool).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def generated_map(count):
    nodes = [{"id": 256, "name": "本机", "type": 166, "addrs": ["127.0.0.1"],
              "rect": [20, 84, 52, 116], "crPath": 16777215}]
    for i in range(1, count):
        x, y = (i % 100) * 40, (i // 100) * 40
        node = {"id": 256 + i, "name": "节点%d" % i, "type": 168,
                "addrs": ["127.1.%d.%d" % (i // 250, i % 250 + 1),
                          "127.2.%d.%d" % (i // 250, i % 250 + 1)],
                "rect": [x, y, x + 32, y + 32],
                "description": "bench node with some description text"}
        if i % 7 == 0:
            node["location"] = 'room "%d"\\rack\ttab' % (i % 13)
            node["monitors"] = [{"name": "cpu", "oid": "1.3.6.1.2.1.25.3.3.1.2.1",
                                 "threshold": 90, "cond": ">"},
                                {"name": "if", "oid": "1.3.6.1.2.1.2.2.1.8.1",
                                 "threshold": -1, "cond": 0}]
            node["snmpCheck"] = 1
            node["community"] = "public"
        if i % 11 == 0:
            node.update(tcp=1, port=i % 65536, noAlarm=1, hop=i % 30, rtt=-1)
        nodes.append(node)
    return {"background": "背景.bmp", "nodes": nodes,
            "current": [256 + i for i in range(0, 50)],
            "preset": [256 + i for i in range(0, 20)],
            "history": [256 + i for i in range(0, 1000)],
            "links": [[256 + i, 256 + i + 1] for i in range(1, 1999, 2)]}


def measured(args, out_path=None):
    """Exit code and max RSS (bytes) of one run of `args`, stdout to `out_path`.
    /usr/bin/time reports it: a child forked from this interpreter would
    count the interpreter's own pages as well."""
    with tempfile.NamedTemporaryFile("r") as rss, open(out_path or os.devnull, "wb") as out:
        code = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", rss.name] + args,
                              stdout=out, stderr=subprocess.DEVNULL).returncode
        return code, int(rss.read().split()[-1]) * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mbtool", default=os.path.join(SOURCE, "build/bin/mbtool"))
    parser.add_argument("--nodes", type=int, default=10000)
    parser.add_argument("--keep", help="folder that keeps the map, its JSON and the dumps")
    parser.add_argument("--reference", help="folder with big.json and demo.json to compare with")
    opts = parser.parse_args()

    folder = opts.keep or tempfile.mkdtemp(prefix="map_dump_memory.")
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, "program")
    os.makedirs(program, exist_ok=True)
    source_json = os.path.join(folder, "source.json")
    with open(source_json, "w", encoding="utf-8") as f:
        json.dump(generated_map(opts.nodes), f, ensure_ascii=False, indent=1)
    mbd = os.path.join(folder, "big.mbd")
    tool = [opts.mbtool]
    code, build_rss = measured(tool + ["map", "build", source_json, mbd, "--folder", program])
    if code != 0:
        sys.exit("map build failed (%d)" % code)
    size = os.path.getsize(mbd)
    code, dump_rss = measured(tool + ["map", "dump", mbd, "--folder", program],
                              os.path.join(folder, "big.json"))
    if code != 0:
        sys.exit("map dump failed (%d)" % code)
    code, demo_rss = measured(tool + ["map", "dump", os.path.join(SOURCE, "data/demo.mbd"), "--folder", program],
                              os.path.join(folder, "demo.json"))
    if code != 0:
        sys.exit("map dump of the demo map failed (%d)" % code)

    mib = 1024 * 1024
    print("map file            %7.1f MiB (%d nodes)" % (size / mib, opts.nodes))
    print("JSON source         %7.1f MiB" % (os.path.getsize(source_json) / mib))
    print("dump of a 5-node map%7.1f MiB max RSS (what every mbtool run needs)" % (demo_rss / mib))
    print("map dump            %7.1f MiB max RSS = %.2fx the file" % (dump_rss / mib, dump_rss / size))
    print("map build           %7.1f MiB max RSS = %.2fx the file" % (build_rss / mib, build_rss / size))
    failed = False
    if opts.reference:
        for name in ("big.json", "demo.json"):
            with open(os.path.join(folder, name), "rb") as a, \
                 open(os.path.join(opts.reference, name), "rb") as b:
                same = a.read() == b.read()
            print("%-9s %s the reference" % (name, "matches" if same else "DIFFERS from"))
            failed = failed or not same
    if not opts.keep:
        subprocess.run(["rm", "-rf", folder], check=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
