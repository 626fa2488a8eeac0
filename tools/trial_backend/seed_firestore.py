#!/usr/bin/env python3
"""Loads the trial company groups into the Cloud Firestore emulator, and into the trial backend's
copy of them.

Usage: seed_firestore.py <emulator host:port> <project id> <administrator uid> <groups.json>
                         [id suffix] [--backend <trial backend address>]

Groups owned by "admin" get the administrator's real user id; the emulator's "owner" token
writes past the security rules, as an administrator's console would. An id suffix gives each
caller its own copies, so callers sharing one emulator do not take each other's groups. With
--backend, the trial backend hears of every group as the program tells the backend of the groups
it changes, so the two start alike: a company moved out of a seeded group is taken out of a group
the backend knows.
"""
import datetime
import json
import sys
import urllib.parse
import urllib.request


def send(url, body, method):
    request = urllib.request.Request(
        url, method=method, data=json.dumps(body).encode("utf-8"),
        headers={"Content-Type": "application/json", "Authorization": "Bearer owner"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        reply.read()


def main() -> int:
    # By hand, not argparse: an id suffix starts with "-" ("-walk123").
    argv = sys.argv[1:]
    backend = ""
    if "--backend" in argv:
        at = argv.index("--backend")
        backend = argv[at + 1].rstrip("/")
        del argv[at:at + 2]
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    host, project, admin_uid, path = argv[:4]
    suffix = argv[4] if len(argv) > 4 else ""
    with open(path, encoding="utf-8") as f:
        seed = json.load(f)
    users = seed["users"]
    base = f"http://{host}/v1/projects/{project}/databases/(default)/documents"
    now = datetime.datetime.now(datetime.timezone.utc).isoformat().replace("+00:00", "Z")
    for group in seed["groups"]:
        owner_key = group["owner"]
        owner_uid = admin_uid if owner_key == "admin" else users[owner_key]["uid"]
        fields = {
            "name": {"stringValue": group["name"]},
            "ownerUid": {"stringValue": owner_uid},
            "ownerEmail": {"stringValue": users[owner_key]["email"]},
            "shared": {"booleanValue": bool(group["shared"])},
            "companyNumbers": {"arrayValue": {"values": [{"stringValue": n} for n in group["companyNumbers"]]}},
            "createdAt": {"timestampValue": now},
            "updatedAt": {"timestampValue": now},
        }
        doc = urllib.parse.quote(group["id"] + suffix, safe="")
        send(f"{base}/groups/{doc}", {"fields": fields}, "PATCH")
        if backend:
            details = {"name": group["name"], "ownerUid": owner_uid, "ownerEmail": users[owner_key]["email"],
                       "shared": bool(group["shared"])}
            send(f"{backend}/groups/{doc}", details, "PUT")
            send(f"{backend}/groups/{doc}/members", dict(details, companyNumbers=group["companyNumbers"]), "PUT")
    print(f"{len(seed['groups'])} groups loaded" + (" (and told to the trial backend)" if backend else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
