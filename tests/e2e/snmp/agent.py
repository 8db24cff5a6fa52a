#!/usr/bin/env python3
"""A test printer for snmpd's pass_persist: serves the objects of a fixture file.

Fixture lines (blank lines and lines starting with '#' are ignored):
  OID TYPE VALUE       an object; TYPE as pass_persist knows it: integer, unsigned, gauge,
                       counter, timeticks, ipaddress, objectid, string (the rest of the line,
                       may be empty), octet (hex bytes, e.g. "41 42 00")
  writable PREFIX      objects at or under PREFIX may be SET (existing ones only: snmpd
                       answers a SET of an unknown object itself)
  readonly OID ERROR   a SET of OID answers ERROR (not-writable, wrong-type, wrong-length,
                       wrong-value, inconsistent-value)

GETNEXT runs in numeric OID order. Each SET that went through is appended to FIXTURE.log as
"OID TYPE VALUE".
"""
import sys

SET_TYPES = {"integer", "unsigned", "gauge", "counter", "timeticks", "ipaddress", "objectid",
             "string", "octet"}


def key(oid):
    return tuple(int(p) for p in oid.strip(".").split(".") if p != "")


def canon(oid):
    return "." + ".".join(str(p) for p in key(oid))


def under(oid, prefix):
    return oid[:len(prefix)] == prefix


class Agent:
    def __init__(self, path):
        self.path = path
        self.objects = {}
        self.writable = []
        self.set_errors = {}
        with open(path, encoding="latin-1") as f:
            for raw in f:
                line = raw.rstrip("\r\n")
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                parts = line.split(" ", 2)
                if parts[0] == "writable":
                    self.writable.append(key(parts[1]))
                elif parts[0] == "readonly":
                    self.set_errors[key(parts[1])] = parts[2].strip()
                else:
                    value = parts[2] if len(parts) > 2 else ""
                    self.objects[key(parts[0])] = (parts[1].lower(), value)
        self.order = sorted(self.objects)

    def answer(self, k):
        kind, value = self.objects[k]
        return "%s\n%s\n%s\n" % (canon(".".join(map(str, k))), kind, value)

    def get(self, oid):
        k = key(oid)
        return self.answer(k) if k in self.objects else "NONE\n"

    def getnext(self, oid):
        k = key(oid)
        for o in self.order:
            if o > k:
                return self.answer(o)
        return "NONE\n"

    def set(self, oid, typed):
        k = key(oid)
        if k in self.set_errors:
            return self.set_errors[k] + "\n"
        if not any(under(k, p) for p in self.writable):
            return "not-writable\n"
        kind, _, value = typed.partition(" ")
        kind = kind.lower()
        if kind not in SET_TYPES:
            return "wrong-type\n"
        if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
            value = value[1:-1]
        if k in self.objects and self.objects[k][0] != kind and \
                {self.objects[k][0], kind} != {"string", "octet"}:
            return "wrong-type\n"
        self.objects[k] = (kind, value)
        self.order = sorted(self.objects)
        with open(self.path + ".log", "a", encoding="latin-1") as log:
            log.write("%s %s %s\n" % (canon(oid), kind, value))
        return "DONE\n"


def main():
    agent = Agent(sys.argv[1])
    out = sys.stdout
    for line in sys.stdin:
        command = line.strip().lower()
        if command == "":
            continue
        if command == "ping":
            out.write("PONG\n")
        elif command == "get":
            out.write(agent.get(sys.stdin.readline().strip()))
        elif command == "getnext":
            out.write(agent.getnext(sys.stdin.readline().strip()))
        elif command == "set":
            oid = sys.stdin.readline().strip()
            typed = sys.stdin.readline().rstrip("\r\n")
            out.write(agent.set(oid, typed))
        else:
            out.write("NONE\n")
        out.flush()


if __name__ == "__main__":
    main()
