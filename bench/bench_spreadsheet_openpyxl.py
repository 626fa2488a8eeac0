#!/usr/bin/python3
"""excelRows side by side with openpyxl (read-only mode) on one 100,000-row x 10-column workbook.

    /usr/bin/python3 bench/bench_spreadsheet_openpyxl.py BUILD_DIR/bench/bench_spreadsheet [WORKDIR]

Makes the workbook with openpyxl (shared strings, numbers, dates, booleans) and the same data as
CSV, once, in WORKDIR (default: a folder under the system temporary directory), then reads each
file in a fresh process: openpyxl read-only turning every cell into text, and our
bench_spreadsheet --read. Prints rows/s and peak memory of each, and the expanded XML size the
memory target is measured against. Needs python3-openpyxl (Debian).
"""

import csv
import datetime
import os
import resource
import subprocess
import sys
import tempfile
import time
import zipfile

ROWS = 100_000
CITIES = ["London", "Leeds", "Bristol", "Glasgow", "Cardiff", "Belfast", "York", "Bath"]


def make_files(folder):
    xlsx = os.path.join(folder, "openpyxl_100k.xlsx")
    path_csv = os.path.join(folder, "openpyxl_100k.csv")
    if os.path.exists(xlsx) and os.path.exists(path_csv):
        return xlsx, path_csv
    import openpyxl
    from openpyxl.cell import WriteOnlyCell

    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Data")
    header = ["id", "company", "email", "city", "amount", "joined", "active", "phone", "employees", "note"]
    ws.append(header)
    start = datetime.date(2015, 1, 1)
    rows = [header]
    for i in range(ROWS - 1):
        joined = WriteOnlyCell(ws, value=start + datetime.timedelta(days=i % 3000))
        joined.number_format = "yyyy-mm-dd"
        values = [i + 1, f"Company {i} Ltd", f"contact{i}@example{i % 97}.co.uk", CITIES[i % 8],
                  round(1000 + (i * 37 % 100000) / 100.0, 2), joined, bool(i % 3),
                  f"+44 20 7946 {i % 10000:04d}", i % 500, "Follow up" if i % 5 else "New lead"]
        ws.append(values)
        rows.append([values[0], values[1], values[2], values[3], f"{values[4]:.2f}",
                     (start + datetime.timedelta(days=i % 3000)).isoformat(), "TRUE" if values[6] else "FALSE",
                     values[7], values[8], values[9]])
    wb.save(xlsx)
    with open(path_csv, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, lineterminator="\r\n").writerows(rows)
    return xlsx, path_csv


def read_with_openpyxl(path):
    """Runs in a child process: read-only openpyxl, every cell to text, like excelRows."""
    import openpyxl
    start = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    count = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            [("" if v is None else str(v)) for v in row]
            count += 1
        if count:
            break
    seconds = time.perf_counter() - start
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"{'openpyxl read-only':<28} rows {count:7d}  {seconds:7.3f} s  {count / seconds:10.0f} rows/s  "
          f"peak {peak_mb:7.1f} MB")
    return count / seconds


def xml_size(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.file_size for i in z.infolist() if i.filename.endswith(".xml"))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--child":
        read_with_openpyxl(sys.argv[2])
        return 0
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    bench = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(tempfile.gettempdir(), "kelvanto-bench-spreadsheet")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    xlsx, path_csv = make_files(folder)
    print(f"workbook {os.path.getsize(xlsx) / 1048576:.1f} MB, XML expanded {xml_size(xlsx) / 1048576:.1f} MB; "
          f"csv {os.path.getsize(path_csv) / 1048576:.1f} MB")
    subprocess.run([sys.executable, __file__, "--child", xlsx], check=True)
    subprocess.run([bench, "--read", xlsx], check=True)
    subprocess.run([bench, "--read", path_csv], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
