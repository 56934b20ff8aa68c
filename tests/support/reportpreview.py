"""The HTML of a report as headless Chromium is handed it, to compare our
report PDFs with Chromium's printing of the same HTML: the report template
offered as a page of the ELW site ("berichtvorschau"), the page engine's
text of it striped as the report module stripes its rows, printed to PDF
on A4."""

import os
import shutil
import subprocess
import time

import pdftools
import vekweb_run

CHROMIUM = ["/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-pdf-header-footer"]


def stripe_rows(text):
    """The report module's row striping of "{STRIPPED}" markers."""
    out, n, pos = [], 0, 0
    while n < 5001:
        at = text.find("{STRIPPED}", pos)
        if at < 0:
            break
        out.append(text[pos:at])
        out.append(" background: #E9E9E9;" if n % 2 else "")
        pos = at + len("{STRIPPED}")
        n += 1
    out.append(text[pos:])
    return "".join(out)


def offer_template(folder, template="einsatz.txt"):
    """Offers the report template as the ELW site "berichtvorschau" of a run
    folder (before the service starts)."""
    shutil.copy(os.path.join(folder.path, "reports", template), os.path.join(folder.path, "html", "berichtvorschau.htm"))
    showsite = os.path.join(folder.path, "showsite.dat")
    with open(showsite, encoding="utf-8-sig") as f:
        sites = f.read()
    with open(showsite, "w", encoding="utf-8") as f:
        f.write(sites.replace("[elw]\n", "[elw]\nberichtvorschau=berichtvorschau.htm\n", 1))


def report_html(port, cookie, einsatznummer, path):
    """Writes the report's HTML of the operation, as Chromium is to print
    it, to path."""
    page = vekweb_run.http_request(port, "GET", "/service.html?showsite=berichtvorschau&einsatznummer=%s"
                                   % einsatznummer, cookie=cookie)
    if page.status != 200:
        raise RuntimeError("berichtvorschau: %d" % page.status)
    html = stripe_rows(page.body).replace("<html>", "<html><head><meta charset=\"utf-8\">"
                                          "<style>@page { size: A4 }</style></head>", 1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(html)


def chromium_print(html_path, work, run=0):
    """Prints the HTML file to PDF with headless Chromium (a fresh profile):
    (milliseconds, pages)."""
    profile = os.path.join(work, "profile%d" % run)
    out = os.path.join(work, "chromium%d.pdf" % run)
    t0 = time.perf_counter()
    subprocess.run(CHROMIUM + ["--user-data-dir=" + profile, "--print-to-pdf=" + out, "file://" + html_path],
                   check=True, capture_output=True, timeout=1800)
    ms = (time.perf_counter() - t0) * 1000.0
    with open(out, "rb") as f:
        pages = int(pdftools.info(f.read())["Pages"])
    return ms, pages
