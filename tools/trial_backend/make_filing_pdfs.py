#!/usr/bin/env python3
"""Writes the filing documents the trial stack serves at /documents/<id>/pdf: for every accounts
filing of the seeded companies a one-page PDF with the company, the period and, where the seed
holds them, the figures the trial backend reads from it (/documents/<id>/accounts); for every other
kind of filing one specimen page per kind. Plain PDF 1.4 with the standard Helvetica font, written
by hand (no library), the same bytes every run.

    python3 tools/trial_backend/make_filing_pdfs.py

Writes tools/trial_backend/seed/documents/*.pdf (check one with pdftotext or pdfinfo).
"""
import glob
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "seed")
OUT = os.path.join(SEED, "documents")

KINDS = {
    "confirmation-statement": "Confirmation statement",
    "officers": "Appointment or termination of an officer",
    "incorporation": "Certificate of incorporation",
    "address": "Change of registered office address",
    "capital": "Statement of capital",
    "mortgage": "Registration of a charge",
    "other": "Register filing",
}

FIGURES = [("turnover", "Turnover"), ("profit_or_loss", "Profit or loss for the year"),
           ("net_assets", "Net assets"), ("cash_at_bank", "Cash at bank and in hand"),
           ("shareholders_funds", "Shareholders' funds"), ("average_employees", "Average number of employees")]


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def pdf(lines, title):
    """One A4 page of text lines: (size, text) pairs, top to bottom."""
    content = ["BT", "/F1 11 Tf", "56 780 Td"]
    first = True
    for size, text in lines:
        if not first:
            content.append("0 -%d Td" % (size + 8))
        content.append("/F1 %d Tf" % size)
        content.append("(%s) Tj" % escape(text.encode("latin-1", "replace").decode("latin-1")))
        first = False
    content.append("ET")
    stream = "\n".join(content).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Title (" + escape(title).encode("latin-1", "replace") + b") /Producer (Kelvanto trial stack) >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def document_id(filing):
    if filing.get("document_id"):
        return filing["document_id"]
    meta = (filing.get("links") or {}).get("document_metadata", "")
    pieces = [p for p in meta.split("/") if p]
    return pieces[-1] if pieces else None


def money(value):
    if value is None:
        return None
    if isinstance(value, str):
        return value
    if value < 0:
        return "(%s)" % format(-value, ",")
    return format(value, ",")


def main():
    seed = {}
    for path in sorted(glob.glob(os.path.join(SEED, "*.json"))):
        with open(path) as f:
            seed.update(json.load(f))
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if name.endswith(".pdf"):
            os.remove(os.path.join(OUT, name))

    written = 0
    for key, reply in sorted(seed.items()):
        if not (key.startswith("GET /companies/") and key.endswith("/filing-history")):
            continue
        number = key.split("/")[2]
        profile = seed.get("GET /companies/" + number) or {}
        name = profile.get("company_name") or number
        periods = {p.get("made_up_to"): p for p in
                   (seed.get("GET /companies/%s/accounts-summary" % number) or {}).get("periods", [])}
        for filing in reply.get("items", []):
            doc = document_id(filing)
            if not doc or filing.get("category") != "accounts":
                continue
            made_up = (filing.get("description_values") or {}).get("made_up_date")
            lines = [(16, name), (11, "Company number " + number),
                     (13, "Annual accounts made up to " + (made_up or "an unrecorded date")),
                     (11, "Filed on " + filing.get("date", ""))]
            period = periods.get(made_up)
            if period:
                lines.append((12, "Figures (GBP)"))
                for field, label in FIGURES:
                    shown = money(period.get(field))
                    if shown is not None:
                        lines.append((11, "%s: %s" % (label, shown)))
            else:
                lines.append((11, "The figures of this period are not reproduced here."))
            lines.append((9, "A stand-in for the register's document, served by the Kelvanto trial stack."))
            with open(os.path.join(OUT, doc + ".pdf"), "wb") as f:
                f.write(pdf(lines, "%s accounts %s" % (name, made_up or "")))
            written += 1
    for kind, title in KINDS.items():
        lines = [(16, title), (11, "A specimen of this kind of register filing."),
                 (9, "A stand-in for the register's document, served by the Kelvanto trial stack.")]
        with open(os.path.join(OUT, kind + ".pdf"), "wb") as f:
            f.write(pdf(lines, title))
    print("wrote %d accounts documents and %d specimens" % (written, len(KINDS)))


if __name__ == "__main__":
    main()
