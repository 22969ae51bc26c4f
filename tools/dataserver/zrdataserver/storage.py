"""The folders behind the four FTP roots and what the commands do on disk."""

import datetime
import os
import re
import shutil
import tempfile
import zipfile
import zlib

from .state import Refused

COMPANIES, BACKUPS, USERS, IMAGES = "companies", "backups", "users", "images"
ROOTS = (COMPANIES, BACKUPS, USERS, IMAGES)

TEMPLATE_SLOT = 99999
SUBFOLDERS = ("KundenLieferanten", "Buchungen")
DATABASE = "zr45v2.vdr"
ACCOUNT_ARCHIVE = "kto.zip"
# Uploads, unpacked archives and rebuilt company folders are written under
# this prefix and renamed when complete; listings hide such names and a start
# removes leftovers of a crash.
UPLOAD_PREFIX = ".zrupload-"

# What one unpacked account archive may write: far above a company's
# account files, far below a disk. A caller may pass other limits.
UNPACK_TOTAL_LIMIT = 1 << 30
UNPACK_ENTRY_LIMIT = 256 << 20
# Account files pack to a tenth or so; an archive that expands by more than
# this ratio is a bomb, whatever its absolute size. Small archives may
# always write the floor.
UNPACK_RATIO = 100
UNPACK_FLOOR = 16 << 20
# Methods whose output a bounded read can cap; others could expand a small
# chunk into memory before any limit is checked.
_UNPACKABLE = (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED)
# What a damaged archive raises while it is listed or read.
_DAMAGED_ARCHIVE = (zipfile.BadZipFile, zipfile.LargeZipFile, zlib.error, EOFError,
                    NotImplementedError, RuntimeError, ValueError)

_NAME_CLEAN = re.compile(r'[:?\\/|<>*"]')


def five_digits(slot):
    return "%05d" % slot


def company_folder_name(slot):
    return "ZR" + five_digits(slot)


def is_plain_name(name):
    """A single folder entry: no separator, no "." or "..", no control bytes."""
    return (bool(name) and name not in (".", "..")
            and "/" not in name and "\\" not in name
            and not any(ord(c) < 32 for c in name))


def stamp(now):
    return now.strftime("%Y_%m_%d_%Hh%Mm%Ss")


def backup_archive_name(slot, company_name, now):
    name = _NAME_CLEAN.sub(" ", company_name)
    if len(name) >= 34:
        name = name[:30] + "..."
    return "ZR%s_%s(%s).zip" % (five_digits(slot), stamp(now), name)


class Storage:
    def __init__(self, data_dir, unpack_total=UNPACK_TOTAL_LIMIT, unpack_entry=UNPACK_ENTRY_LIMIT,
                 unpack_ratio=UNPACK_RATIO, unpack_floor=UNPACK_FLOOR):
        self.data_dir = data_dir
        self.unpack_total = unpack_total
        self.unpack_entry = unpack_entry
        self.unpack_ratio = unpack_ratio
        self.unpack_floor = unpack_floor

    def unpack_limits(self, archive_size):
        """The total and the per-entry bytes an archive of this size may
        write: the absolute limits, lowered to the ratio of its size (never
        below the floor)."""
        total = min(self.unpack_total, max(self.unpack_floor, self.unpack_ratio * archive_size))
        return total, min(self.unpack_entry, total)

    def root(self, which):
        return os.path.join(self.data_dir, which)

    def company(self, slot):
        return os.path.join(self.root(COMPANIES), company_folder_name(slot))

    def backups(self, slot):
        return os.path.join(self.root(BACKUPS), five_digits(slot))

    def prepare(self):
        for which in ROOTS:
            os.makedirs(self.root(which), exist_ok=True)
            self._remove_leftover_uploads(self.root(which))
        self.ensure_company(TEMPLATE_SLOT)

    @staticmethod
    def _remove_leftover_uploads(top):
        for folder, folders, files in os.walk(top):
            for name in files:
                if name.startswith(UPLOAD_PREFIX):
                    os.remove(os.path.join(folder, name))
            for name in [n for n in folders if n.startswith(UPLOAD_PREFIX)]:
                shutil.rmtree(os.path.join(folder, name))
                folders.remove(name)

    def ensure_company(self, slot):
        for sub in SUBFOLDERS:
            os.makedirs(os.path.join(self.company(slot), sub), exist_ok=True)

    def clear_company(self, slot):
        """Deletes every file of the company, keeping its folders."""
        folder = self.company(slot)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        self.ensure_company(slot)

    def remove_company(self, slot):
        folder = self.company(slot)
        if os.path.isdir(folder):
            shutil.rmtree(folder)

    def copy_side_folders(self, source, target):
        """Copies the account and booking exchange folders, leaving the
        target's database alone."""
        self.ensure_company(target)
        for sub in SUBFOLDERS:
            self.merge(os.path.join(self.company(source), sub),
                        os.path.join(self.company(target), sub), move=False)

    @staticmethod
    def merge(source, target, move):
        if not os.path.isdir(source):
            return
        for name in os.listdir(source):
            src = os.path.join(source, name)
            dst = os.path.join(target, name)
            if os.path.isdir(src):
                os.makedirs(dst, exist_ok=True)
                Storage.merge(src, dst, move)
            elif move:
                os.replace(src, dst)
            else:
                _atomic_copy(src, dst)

    def make_backup(self, slot, company_name, now=None):
        """Zips the company database into the slot's backups; returns the
        archive's name, or None when the company has no database yet."""
        database = os.path.join(self.company(slot), DATABASE)
        if not os.path.isfile(database):
            return None
        now = now or datetime.datetime.now()
        folder = self.backups(slot)
        os.makedirs(folder, exist_ok=True)
        name = backup_archive_name(slot, company_name, now)
        with _atomic_target(os.path.join(folder, name)) as tmp:
            with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as archive:
                archive.write(database, DATABASE)
        return name

    def unpack_account_archive(self, slot):
        """Unpacks "kto.zip" of the company's account folder into that folder
        and removes it; entries with a path are skipped. A damaged archive,
        one past the limits or one with two entries of a name is refused
        whole: the folder keeps what it had, the archive included."""
        folder = os.path.join(self.company(slot), SUBFOLDERS[0])
        archive_path = os.path.join(folder, ACCOUNT_ARCHIVE)
        if not os.path.isfile(archive_path):
            return []
        staging = tempfile.mkdtemp(prefix=UPLOAD_PREFIX, dir=folder)
        try:
            try:
                with zipfile.ZipFile(archive_path) as archive:
                    unpacked = self._unpack_into(archive, staging, os.path.getsize(archive_path))
            except _DAMAGED_ARCHIVE:
                raise Refused("Das Kontenarchiv ist beschaedigt oder unvollstaendig")
            for name in unpacked:
                os.replace(os.path.join(staging, name), os.path.join(folder, name))
        finally:
            shutil.rmtree(staging, ignore_errors=True)
        os.remove(archive_path)
        return unpacked

    def _unpack_into(self, archive, folder, archive_size):
        """Writes the plain entries into folder; the sizes the archive
        declares are checked before anything is written, and the bytes
        written are counted as well, as a reader could be lied to."""
        unpack_total, unpack_entry = self.unpack_limits(archive_size)
        entries = [info for info in archive.infolist()
                   if not info.is_dir() and is_plain_name(info.filename)]
        names = [info.filename for info in entries]
        if len(set(names)) != len(names):
            raise Refused("Das Kontenarchiv enthaelt einen Dateinamen mehrfach")
        if any(info.compress_type not in _UNPACKABLE for info in entries):
            raise Refused("Das Kontenarchiv verwendet ein unbekanntes Packverfahren")
        if (any(info.file_size > unpack_entry for info in entries)
                or sum(info.file_size for info in entries) > unpack_total):
            raise Refused("Das Kontenarchiv ist zu gross zum Entpacken")
        total = 0
        for info in entries:
            written = 0
            with archive.open(info) as src, open(os.path.join(folder, info.filename), "wb") as dst:
                while chunk := src.read(1 << 16):
                    written += len(chunk)
                    total += len(chunk)
                    if written > unpack_entry or total > unpack_total:
                        raise Refused("Das Kontenarchiv ist zu gross zum Entpacken")
                    dst.write(chunk)
        return names

    def make_disc_image(self, slot, now=None):
        """Writes an ISO 9660 image of the slot's backups into the image root;
        returns its name, or None when there is nothing to put on it."""
        import pycdlib  # only this command needs it

        folder = self.backups(slot)
        names = sorted(n for n in os.listdir(folder)
                       if os.path.isfile(os.path.join(folder, n))) if os.path.isdir(folder) else []
        if not names:
            return None
        now = now or datetime.datetime.now()
        image_name = "ZRArchiv%s_%s.iso" % (five_digits(slot), stamp(now))
        iso = pycdlib.PyCdlib()
        iso.new(interchange_level=3, joliet=3, rock_ridge="1.09",
                vol_ident="ZR" + five_digits(slot))
        try:
            for index, name in enumerate(names):
                short = "B%05d.ZIP" % index
                # Joliet names end at 64 characters: longer ones keep the short name.
                joliet = name if len(name) <= 64 else short.lower()
                iso.add_file(os.path.join(folder, name), iso_path="/%s;1" % short,
                             rr_name=name, joliet_path="/" + joliet)
            with _atomic_target(os.path.join(self.root(IMAGES), image_name)) as tmp:
                iso.write(tmp)
        finally:
            iso.close()
        return image_name


def _atomic_copy(src, dst):
    with _atomic_target(dst) as tmp:
        shutil.copyfile(src, tmp)


class _atomic_target:
    """A temporary name beside the target, renamed over it on success."""

    def __init__(self, target):
        self.target = target
        fd, self.tmp = tempfile.mkstemp(prefix=UPLOAD_PREFIX, dir=os.path.dirname(target))
        os.close(fd)

    def __enter__(self):
        return self.tmp

    def __exit__(self, exc_type, exc, tb):
        if exc_type is None:
            os.replace(self.tmp, self.target)
        elif os.path.exists(self.tmp):
            os.remove(self.tmp)
        return False
