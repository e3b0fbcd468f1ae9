#include "cli.h"
#include "funnelfile.h"
#include "gitpublish.h"
#include "publishfixture.h"
#include "testregistry.h"

using namespace tandrel;
using namespace tandrel::test;
using namespace Qt::Literals::StringLiterals;

// A bare repository served two ways: by the test's sshd to its own account,
// git's upload-pack and receive-pack run by the login shell as on any git
// host, and over https by git's http-backend, the token as the password.
class GitPublishTest : public QObject, PublishFixture {
    Q_OBJECT

    SftpServer sshd;
    GitHttpServer web;
    QString bare, knownHosts;
    bool https = false; // the transport of the case under way

    QString url(const QString& repo = u"repo.git"_s,
                const QString& fragment = u"main/site"_s) const {
        return (https ? web.url(repo)
                      : u"ssh://%1@127.0.0.1:%2%3"_s.arg(sshd.user).arg(sshd.port).arg(
                            home.filePath(repo))) +
               u'#' + fragment;
    }
    QByteArray git(const QStringList& arguments, const QString& in = QString()) {
        QByteArray out;
        const bool ok = run(
            u"git"_s, (in.isEmpty() ? QStringList() : QStringList{"-C", in}) + arguments, {}, &out);
        if (!ok)
            qWarning("git %s failed", qPrintable(arguments.join(u' ')));
        return out;
    }
    // Empty while the branch does not exist.
    QString tip() {
        QByteArray out;
        run(u"git"_s, {"-C", bare, "rev-parse", "-q", "--verify", "main"}, {}, &out);
        return QString::fromLatin1(out);
    }
    // The branch's site folder as a fresh clone checks it out.
    QMap<QString, QByteArray> published(const QString& folder = u"site"_s,
                                        const QString& branch = u"main"_s) {
        const QString clone = home.filePath(u"clone"_s);
        QDir(clone).removeRecursively();
        git({"clone", "-q", "-b", branch, bare, clone});
        return filesIn(clone + u'/' + folder);
    }
    // Someone else's commit of one file, pushed from a clone of their own.
    void pushAsSomeoneElse(const QString& name) {
        const QString other = home.filePath(u"other"_s);
        QDir(other).removeRecursively();
        git({"clone", "-q", bare, other});
        git({"checkout", "-q", "-B", "main"}, other); // an empty repository has no branch yet
        writeFile(other + u'/' + name, name.toUtf8());
        git({"add", name}, other);
        git({"commit", "-q", "-m", "Their change"}, other);
        git({"push", "-q", "origin", "main"}, other);
    }
    PublishReport publish(const QString& address, GitOptions options = {}, bool dryRun = false,
                          bool undo = false, std::function<bool(const PublishPlan&)> confirm = {}) {
        const auto target = parseGitTarget(address);
        if (!target) {
            PublishReport refused;
            refused.message = target.error();
            return refused;
        }
        if (options.keyFile.isEmpty())
            options.keyFile = sshd.clientKey();
        if (https && options.secret.isEmpty())
            options.secret = web.token;
        if (options.knownHostsFile.isEmpty())
            options.knownHostsFile = knownHosts;
        options.cacheFolder = app->path(u"git-cache"_s);
        options.funnelName = u"Guide"_s;
        PublishRequest request;
        request.outputFolder = app->output();
        request.pages = readBuildRecord(AppPaths(app->path()))->pages;
        request.dryRun = dryRun;
        request.confirm = std::move(confirm);
        return undo ? undoGitPublish(*target, options, request)
                    : publishToGit(*target, options, request);
    }
private slots:
    void initTestCase() {
        useHome();
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        writeFile(home.filePath(u".gitconfig"_s),
                  "[user]\n\tname = Someone Else\n\temail = else@example.com\n");
        QVERIFY2(sshd.start() && web.start(home.path()), qPrintable(missingServerPrograms()));
        knownHosts = writeFile(home.filePath(u"known_hosts"_s), sshd.knownHostsLine().toUtf8());
        bare = home.filePath(u"repo.git"_s);
    }
    void init() {
        https = false;
        qputenv("SSL_CERT_FILE", QFile::encodeName(web.certificate()));
        QDir(bare).removeRecursively();
        QVERIFY2(run(u"git"_s, {"init", "-q", "--bare", "-b", "main", bare}) &&
                     run(u"git"_s, {"-C", bare, "config", "http.receivepack", "true"}),
                 "git (from package git) serves the repository");
        newFunnel();
    }

    void addresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("parsed"); // url | branch | folder, or the start of the refusal
        QTest::newRow("scp-like with folder")
            << "git@github.com:ann/ann.github.io.git#gh-pages/docs/"
            << "git@github.com:ann/ann.github.io.git|gh-pages|docs/";
        QTest::newRow("https, whole branch") << "https://codeberg.org/ann/pages.git#main"
                                             << "https://codeberg.org/ann/pages.git|main|";
        QTest::newRow("no branch") << "git@github.com:ann/site.git"
                                   << "Name the branch";
        QTest::newRow("token in the address") << "https://ann:tok@gitlab.com/ann/s.git#main"
                                              << "Leave the token out";
        QTest::newRow("plain http") << "http://example.com/s.git#main"
                                    << "The repository address";
        QTest::newRow("parent folder") << "git@example.com:s.git#main/a/../b"
                                       << "The folder in the repository cannot hold \"..\"";
    }
    void addresses() {
        QFETCH(QString, typed);
        QFETCH(QString, parsed);
        QVERIFY(isGitAddress(typed) && !isGitAddress(u"sftp://ann@example.com/www"_s));
        const auto t = parseGitTarget(typed);
        QVERIFY2(t ? (t->remoteUrl + u'|' + t->branch + u'|' + t->folder) == parsed
                   : t.error().startsWith(parsed),
                 qPrintable(t ? t->text() : t.error()));
    }

    // One history on one branch: each step's commit count and the site's files.
    void publishesOnTopOfOthersAndUndoes_data() {
        QTest::addColumn<bool>("overHttps");
        QTest::newRow("ssh") << false;
        QTest::newRow("https") << true;
    }
    void publishesOnTopOfOthersAndUndoes() {
        QFETCH(bool, overHttps);
        https = overHttps;
        QVERIFY(publish(url(), {}, false, true).message.startsWith("Nothing to undo"_L1));
        pushAsSomeoneElse(u"README.md"_s); // the branch exists, with a file beside the folder
        PublishReport report = publish(url());
        QVERIFY2(report.published(), qPrintable(report.message));
        const auto first = filesIn(app->output());
        QCOMPARE(published(), first);
        QVERIFY(git({"log", "-1", "--format=%s"}, bare).startsWith("Publish Guide: "));
        const QString firstTip = tip();
        QVERIFY(publish(url()).message.startsWith("Nothing changed"_L1));
        QCOMPARE(tip(), firstTip);

        settings.deriveFunnelLinks(58, 13);
        settings.txtFunnel_LeadLine1 = u"A new headline"_s;
        build();
        report = publish(url(), {}, true);
        QVERIFY(report.outcome == PublishReport::Outcome::Planned &&
                !report.plan.changes.isEmpty());
        QCOMPARE(tip(), firstTip);
        // Someone pushes between our fetch and our push: ours goes on top of theirs.
        report = publish(url(), {}, false, false, [&](const PublishPlan&) {
            pushAsSomeoneElse(u"theirs.txt"_s);
            return true;
        });
        QVERIFY2(report.published(), qPrintable(report.message));
        const auto second = filesIn(app->output());
        QCOMPARE(published(), second);
        QCOMPARE(published(u"."_s).value(u"theirs.txt"_s), "theirs.txt");
        QCOMPARE(git({"rev-list", "--count", "main"}, bare), "4");

        PUBLISHED(publish(url(), {}, false, true));
        QCOMPARE(published(), first);
        PUBLISHED(publish(url(), {}, false, true));
        QCOMPARE(published(), second);
        QCOMPARE(git({"rev-list", "--count", "main"}, bare), "6");
        QVERIFY(published(u"."_s).contains(u"README.md"_s));
    }

    // The command line takes the git address the saved funnel names, and asks about its host key.
    void commandLine_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("new host key refused") << "" << 1 << "--accept-new-host-key";
        QTest::newRow("dry run") << "--accept-new-host-key --dry-run" << 0 << "Dry run: ";
        QTest::newRow("published") << "" << 0 << "Published to branch pages";
        QTest::newRow("over https")
            << "--password-env TANDREL_GIT_TOKEN" << 0 << "Published to branch pages";
    }
    void commandLine() {
        QFETCH(QString, extra);
        QFETCH(int, status);
        QFETCH(QString, message);
        https = extra.contains("password-env"_L1);
        qputenv("TANDREL_GIT_TOKEN", web.token.toUtf8());
        settings.publishTo = url(u"repo.git"_s, u"pages/cli"_s); // a branch made from nothing
        const QString funnel = app->path(u"my.funnel.json"_s);
        QVERIFY(saveFunnelFile(funnel, settings));
        QStringList arguments{"publish",   funnel,  "--app-dir",
                              app->path(), "--key", sshd.clientKey()};
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        QCOMPARE(cli::run(arguments + extra.split(u' ', Qt::SkipEmptyParts), app->path(), outStream,
                          errStream),
                 status);
        QVERIFY2(err.contains(message) && !(out + err).contains(web.token), qPrintable(err));
        QCOMPARE(published(u"cli"_s, u"pages"_s).isEmpty(),
                 status != 0 || extra.contains("--dry-run"_L1));
    }

    // receive-pack, the hook's parent, dies while it takes the push, and the connection with
    // it: before the branch moves, or once it moved but before we hear. Neither is reported
    // published, and the next publish leaves the branch holding the build in one commit.
    void aDroppedPush_data() {
        QTest::addColumn<bool>("overHttps");
        QTest::addColumn<QString>("hook");
        QTest::addColumn<QString>("script");
        const QString before = u"kill -9 $PPID"_s;
        const QString after = u"[ \"$1\" = committed ] && kill -9 $PPID; exit 0"_s;
        QTest::newRow("ssh, before the branch moves") << false << "pre-receive" << before;
        QTest::newRow("https, before the branch moves") << true << "pre-receive" << before;
        QTest::newRow("ssh, after it moved") << false << "reference-transaction" << after;
        QTest::newRow("https, after it moved") << true << "reference-transaction" << after;
    }
    void aDroppedPush() {
        QFETCH(bool, overHttps);
        QFETCH(QString, hook);
        QFETCH(QString, script);
        https = overHttps;
        const QString file = writeFile(bare + u"/hooks/"_s + hook, "#!/bin/sh\n" + script.toUtf8());
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const PublishReport dropped = publish(url());
        QVERIFY2(!dropped.published() && dropped.message.contains("publish again"_L1),
                 qPrintable(dropped.message));
        QCOMPARE(tip().isEmpty(), hook == "pre-receive"_L1);
        QFile::remove(file);
        PUBLISHED(publish(url()));
        QCOMPARE(published(), filesIn(app->output()));
        QCOMPARE(git({"rev-list", "--count", "main"}, bare), "1");
    }

    void refusals_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong key") << "key"
                                   << "the server refused the SSH key";
        QTest::newRow("unknown host key") << "unknown"
                                          << "is not in the known hosts";
        QTest::newRow("changed host key") << "changed"
                                          << "it may be an impostor";
        QTest::newRow("no repository") << "missing"
                                       << "the repository was not found";
        QTest::newRow("wrong token") << "token"
                                     << "the server refused the access token";
        QTest::newRow("untrusted certificate") << "certificate"
                                               << "the certificate of localhost does not verify";
        QTest::newRow("no repository over https") << "missing https"
                                                  << "the repository was not found";
    }
    void refusals() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString before = tip();
        https = kind == "token"_L1 || kind == "certificate"_L1 || kind.endsWith("https"_L1);
        GitOptions options;
        if (kind == "token"_L1) {
            options.secret = u"wr0ng-"_s + web.token;
        } else if (kind == "certificate"_L1) {
            const QString stranger = home.filePath(u"stranger.pem"_s);
            QVERIFY(GitHttpServer::makeCertificate(stranger, home.filePath(u"stranger.key"_s)));
            qputenv("SSL_CERT_FILE", QFile::encodeName(stranger));
        } else if (kind == "key"_L1) {
            options.keyFile = home.filePath(u"stranger"_s);
            if (!QFile::exists(options.keyFile))
                QVERIFY(
                    run(u"ssh-keygen"_s, {"-q", "-t", "ed25519", "-N", "", "-f", options.keyFile}));
        } else if (kind == "unknown"_L1) {
            options.knownHostsFile = home.filePath(u"empty_known_hosts"_s);
            options.trustNewHostKey = [](const HostKeyQuestion&) { return false; };
        } else if (kind == "changed"_L1) {
            options.knownHostsFile = writeFile(home.filePath(u"changed_known_hosts"_s),
                                               sshd.knownHostsLine(u"client"_s).toUtf8());
        }
        const PublishReport report =
            publish(kind.startsWith("missing"_L1) ? url(u"none.git"_s) : url(), options);
        const QString said = report.message + report.notes.join(u'\n');
        QVERIFY2(!report.published() && said.contains(message) && !said.contains(web.token),
                 qPrintable(said));
        QCOMPARE(tip(), before);
    }
};

TANDREL_TEST(GitPublishTest)
#include "gitpublish_test.moc"
