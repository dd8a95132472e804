"""Headless Chromium driven by Selenium, started the one way the HTML page's
browser test and its benchmark need: Debian's chromium and chromedriver, a
profile of its own, nothing fetched in the background, a 1280 x 1000 window.
"""
import os
import shutil
import sys

PROGRAMS = ("chromium", "chromedriver")
# The exit status ctest counts as a skipped test, and where the parts come from.
SKIP = 77
PACKAGES = "python3-selenium chromium chromium-driver (scripts/install-deps.sh test)"


def missing_programs():
    """The programs of PROGRAMS not found on PATH."""
    return [p for p in PROGRAMS if shutil.which(p) is None]


def skip_unless_available():
    """Exits with SKIP, naming what to install, where Selenium or a program of
    PROGRAMS is missing."""
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("skipped: Selenium is not installed; install " + PACKAGES)
        sys.exit(SKIP)
    missing = missing_programs()
    if missing:
        print("skipped: %s not found; install %s" % (", ".join(missing), PACKAGES))
        sys.exit(SKIP)


def start(profile, downloads=None, network_log=False):
    """A WebDriver for a new browser whose profile is the folder `profile`;
    with `downloads`, files the pages download go to that folder without a
    question; with `network_log`, every request is in get_log("performance").
    Raises ImportError where Selenium is not installed."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    if downloads:
        options.add_experimental_option("prefs", {
            "download.default_directory": downloads, "download.prompt_for_download": False,
            "download.directory_upgrade": True, "safebrowsing.enabled": False,
            # Many downloads from one page, none held back for a question.
            "profile.default_content_setting_values.automatic_downloads": 1})
    if network_log:
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,1000"):
        options.add_argument(flag)
    # Chromium's sandbox refuses to run as root, and only then is it left off.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    if downloads:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": downloads})
    return driver
