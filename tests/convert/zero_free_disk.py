#!/usr/bin/python3
"""A passthrough file system whose statfs reports not a block free.

Usage: zero_free_disk.py ROOT MOUNTPOINT

Everything is read from and written to ROOT as it is; only statfs says the
disk is full, as some FUSE and network file systems always do. Prints
"mounted" on stdout once the kernel has the mount, and serves in the
foreground until it is unmounted.
"""
import errno
import os
import sys

# Debian's python3-fusepy installs the module under this name.
from fusepy import FUSE, FuseOSError, Operations


class ZeroFree(Operations):
    def __init__(self, root):
        self.root = os.path.realpath(root)

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def init(self, path):
        print("mounted", flush=True)

    def statfs(self, path):
        stat = os.statvfs(self._full(path))
        fields = ("f_bsize", "f_frsize", "f_blocks", "f_files", "f_ffree", "f_favail",
                  "f_flag", "f_namemax")
        answer = {key: getattr(stat, key) for key in fields}
        answer.update(f_bfree=0, f_bavail=0)
        return answer

    def getattr(self, path, fh=None):
        try:
            stat = os.lstat(self._full(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        keys = ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size",
                "st_uid", "st_ino")
        return {key: getattr(stat, key) for key in keys}

    def access(self, path, mode):
        if not os.access(self._full(path), mode):
            raise FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._full(path))

    def readlink(self, path):
        return os.readlink(self._full(path))

    def chmod(self, path, mode):
        os.chmod(self._full(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._full(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._full(path), times)

    def mkdir(self, path, mode):
        os.mkdir(self._full(path), mode)

    def rmdir(self, path):
        os.rmdir(self._full(path))

    def unlink(self, path):
        os.unlink(self._full(path))

    def symlink(self, target, source):
        os.symlink(source, self._full(target))

    def link(self, target, source):
        os.link(self._full(source), self._full(target))

    def rename(self, old, new):
        os.rename(self._full(old), self._full(new))

    def open(self, path, flags):
        return os.open(self._full(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._full(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._full(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0


if __name__ == "__main__":
    FUSE(ZeroFree(sys.argv[1]), sys.argv[2], foreground=True, nothreads=False)
