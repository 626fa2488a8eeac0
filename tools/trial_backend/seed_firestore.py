#!/usr/bin/env python3
"""Loads the trial company groups into the Cloud Firestore emulator.

Usage: seed_firestore.py <emulator host:port> <project id> <administrator uid> <groups.json> [id suffix]

Groups owned by "admin" get the administrator's real user id; the emulator's "owner" token
writes past the security rules, as an administrator's console would. An id suffix gives each
caller its own copies, so callers sharing one emulator do not take each other's groups.
"""
import datetime
import json
import sys
import urllib.parse
import urllib.request


def main() -> int:
    host, project, admin_uid, path = sys.argv[1:5]
    suffix = sys.argv[5] if len(sys.argv) > 5 else ""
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
        request = urllib.request.Request(
            f"{base}/groups/{doc}", method="PATCH",
            data=json.dumps({"fields": fields}).encode("utf-8"),
            headers={"Content-Type": "application/json", "Authorization": "Bearer owner"})
        with urllib.request.urlopen(request, timeout=10) as reply:
            reply.read()
    print(f"{len(seed['groups'])} groups loaded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
