// The command line: which files it names, what it prints, when the program
// must end at once.
#include "app/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

// Runs read_command_line once for each table row, against real files in a temporary folder, and
// compares the files it returns, its exit status and the text it writes to two streams. Qt Test
// calls initTestCase first, which creates the files and makes their folder the working one, so
// that relative names in the rows resolve there. read_data then supplies the rows and read checks
// them one at a time; cleanupTestCase finally goes back to the starting folder.
class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void read_data();
    void read();

private:
    QTemporaryDir folder_;
    QString started_in_;
};

void CommandLineTest::initTestCase() {
    QVERIFY(folder_.isValid());
    QVERIFY(QDir(folder_.path()).mkpath(QStringLiteral("sub")));
    for (const QByteArray& name :
         {QByteArray("a.mp4"), QByteArray("b.mov"), QByteArray("sub/c.mkv"), QByteArray("-d.mp4"),
          QByteArray("\xff.flv")}) {
        // Joined as bytes and opened with the system call, because the lone 0xff byte would not
        // survive a trip through QString.
        const QByteArray path = QFile::encodeName(folder_.path()) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY2(fd >= 0, name.constData());
        ::close(fd);
    }
    // Relative names are read against the working folder.
    started_in_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder_.path()));
}

void CommandLineTest::cleanupTestCase() {
    QDir::setCurrent(started_in_);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    ::unlink((QFile::encodeName(folder_.path()) + "/\xff.flv").constData());
}

void CommandLineTest::read_data() {
    // In arguments and files, "@" stands for the test's folder.
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<int>("exit_status");  // -1: the program goes on
    QTest::addColumn<QByteArray>("out");   // for --help: a part of it
    QTest::addColumn<QByteArray>("err");

    using Bytes = QList<QByteArray>;
    QTest::newRow("no arguments") << Bytes{} << Bytes{} << -1 << QByteArray() << QByteArray();
    // "./b.mov" comes to the same path as "b.mov", so it adds nothing and the first position
    // stands. Dots and doubled slashes go, but ".." stays: if sub were a symbolic link, dropping
    // "sub/.." could name another file.
    QTest::newRow("files made absolute, in the order given, each once")
        << Bytes{"b.mov", "@/a.mp4", "./sub//../sub/./c.mkv", "./b.mov"}
        << Bytes{"@/b.mov", "@/a.mp4", "@/sub/../sub/c.mkv"} << -1 << QByteArray() << QByteArray();
    QTest::newRow("a name that is not UTF-8 keeps its bytes")
        << Bytes{"\xff.flv"} << Bytes{"@/\xff.flv"} << -1 << QByteArray() << QByteArray();
    QTest::newRow("after --, a name starting with a dash is a file")
        << Bytes{"--", "-d.mp4"} << Bytes{"@/-d.mp4"} << -1 << QByteArray() << QByteArray();
    // Bad names do not end the program: the status stays -1 and a.mp4 is still taken. Each message
    // repeats the argument as it was typed.
    QTest::newRow("what is not a file is named and left out")
        << Bytes{"gone.mp4", "a.mp4", "sub", "@/sub/"} << Bytes{"@/a.mp4"} << -1 << QByteArray()
        << QByteArray(
               "video-converter: No such file or directory, left out: gone.mp4\n"
               "video-converter: not a file, left out: sub\n"
               "video-converter: not a file, left out: @/sub/\n");
    // The file list is empty although a.mp4 comes before the option.
    QTest::newRow("--help") << Bytes{"a.mp4", "--help"} << Bytes{} << 0
                            << QByteArray("[options] [FILE...]") << QByteArray();
    QTest::newRow("-h") << Bytes{"-h"} << Bytes{} << 0 << QByteArray("--version") << QByteArray();
    QTest::newRow("--version") << Bytes{"--version"} << Bytes{} << 0
                               << QByteArray("video-converter " VC_VERSION "\n") << QByteArray();
    QTest::newRow("an unknown option")
        << Bytes{"--bogus", "a.mp4"} << Bytes{} << 2 << QByteArray()
        << QByteArray(
               "video-converter: Unknown option 'bogus'.\n"
               "Try 'video-converter --help' for more information.\n");
}

void CommandLineTest::read() {
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QList<QByteArray>, files);
    QFETCH(int, exit_status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const QByteArray folder = QFile::encodeName(folder_.path());

    std::vector<std::string> storage = {"video-converter"};
    for (const QByteArray& argument : arguments) {
        storage.push_back(QByteArray(argument).replace('@', folder).toStdString());
    }
    // These pointers lead into the strings of storage, so it must be filled first: a later
    // push_back could move the strings and leave the pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& argument : storage) {
        argv.push_back(argument.c_str());
    }
    // argv ends in a null pointer that argc does not count: "-- -d.mp4" gives argc 3 and four
    // pointers.
    argv.push_back(nullptr);

    std::ostringstream printed;
    std::ostringstream complained;
    const CommandLine line =
        read_command_line(static_cast<int>(storage.size()), argv.data(), printed, complained);

    std::vector<std::string> expected;
    for (const QByteArray& file : files) {
        expected.push_back(QByteArray(file).replace('@', folder).toStdString());
    }
    QCOMPARE(line.files, expected);
    QCOMPARE(line.exit_status.value_or(-1), exit_status);
    // Picks out --help and -h, whose expected text is only a fragment. --version also exits with
    // 0, but its text ends in a newline, so it is compared whole, as are the remaining rows; there
    // an empty text means that nothing may be printed.
    if (QByteArray(QTest::currentDataTag()).startsWith('-') && exit_status == 0 &&
        !out.endsWith('\n')) {
        QVERIFY2(printed.str().find(out.toStdString()) != std::string::npos, printed.str().c_str());
    } else {
        QCOMPARE(printed.str(), out.toStdString());
    }
    QCOMPARE(complained.str(), QByteArray(err).replace('@', folder).toStdString());
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
