// SSH calls for the built-in modem, with libssh in non-blocking mode on a
// worker thread.
//
// The TCP connection is made by the modem's own `TcpCall` (asynchronous name
// lookup, non-blocking connect), then a duplicate of its socket is handed to
// a libssh session switched to non-blocking mode.  The connection, the key
// exchange and the login take many round trips, and the program may look at
// the modem only now and then (the redial loop reads it once a second), so a
// worker thread runs them: it advances one stage whenever libssh can, waits
// on the socket between stages, and publishes the call's status and its
// questions for the user under a lock; the modem's thread only reads what
// was published and hands answers back.  The worker touches nothing but the
// call's own members.  Once the shell runs (or the call fails) the worker
// ends and the session belongs to the modem's thread, which moves the data
// without ever waiting (SSH_AGAIN is "nothing now").  Abandoning the call
// stops the worker within one socket wait (20 ms): every libssh call it
// makes returns at once.
//
// Stages: TCP connect, key exchange, host key check (ask for a new one),
// "none" login to learn the methods, agent, key files (passphrase asked
// when a key needs one), keyboard-interactive, password, then the channel:
// open, pty, shell.  A failure ends the call with a reason for the screen.
//
// Secrets: a typed password or passphrase is held in buffers reserved up
// front (so they never move), used for the one libssh call that needs it
// and wiped right after; libssh copies keyboard-interactive answers and
// burns them itself.  Nothing is logged: libssh's log goes nowhere.
#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/modem/modem_net.h"

namespace platform::modem {

namespace {

constexpr size_t kSecretRoom = 1024;  // longest answer kept
constexpr size_t kReadPiece = 32768;  // one channel read
constexpr int kPasswordTries = 3;     // as OpenSSH's NumberOfPasswordPrompts
constexpr int kPassphraseTries = 3;

// The key files tried, in OpenSSH's order (hardware-backed keys aside).
constexpr std::array<const char*, 4> kKeyFiles = {"id_ed25519", "id_ecdsa", "id_rsa", "id_dsa"};

void noLog(int, const char*, const char*, void*) {}

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

std::string loginName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* name = std::getenv("LOGNAME"); name && *name) return name;
  if (const char* name = std::getenv("USER"); name && *name) return name;
  return "root";
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "SHA256:..." of a key, as OpenSSH prints it.
std::string fingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (!key || ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return "(unknown)";
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string out = text ? text : "(unknown)";
  ssh_string_free_char(text);
  return out;
}

// The key's type as OpenSSH names it in messages ("ED25519", "RSA").
std::string keyTypeName(ssh_key key) {
  switch (key ? ssh_key_type(key) : SSH_KEYTYPE_UNKNOWN) {
    case SSH_KEYTYPE_ED25519:
      return "ED25519";
    case SSH_KEYTYPE_RSA:
      return "RSA";
    case SSH_KEYTYPE_DSS:
      return "DSA";
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_ECDSA_P384:
    case SSH_KEYTYPE_ECDSA_P521:
      return "ECDSA";
    default: {
      const char* name = key ? ssh_key_type_to_char(ssh_key_type(key)) : nullptr;
      return name ? name : "unknown";
    }
  }
}

// The passphrase callback of a key import without a passphrase: notes that
// the key wants one and refuses, so the user can be asked on the screen.
int notePassphraseWanted(const char*, char*, size_t, int, int, void* userdata) {
  *static_cast<bool*>(userdata) = true;
  return -1;
}

class SshCall : public TcpCall {
 public:
  explicit SshCall(const SshTarget& target)
      : target_(target), tcp_(placeTcpCall(target.host, target.port)), home_(homeDirectory()) {
    user_ = target.user.empty() ? loginName() : target.user;
    secret_.reserve(kSecretRoom);
    sharedAnswer_.reserve(kSecretRoom);
    worker_ = std::thread([this] { work(); });
  }

  ~SshCall() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    wipeSecret(secret_);
    wipeSecret(sharedAnswer_);
    freeKeys();
    if (channel_) {
      ssh_channel_close(channel_);
      ssh_channel_free(channel_);
    }
    if (session_) {
      ssh_disconnect(session_);
      ssh_free(session_);
    }
  }

  // While the worker runs, only what it published is read; once it has
  // finished, the session is this thread's.
  Status progress() override {
    if (worker_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!finished_) {
          if (sharedAsking_ && !shownAsking_) shownQuestion_ = sharedQuestion_;
          shownAsking_ = sharedAsking_;
          return Status::kPending;
        }
      }
      worker_.join();
      shownAsking_ = false;
    }
    if (status_ == Status::kOpen && !ssh_is_connected(session_)) status_ = Status::kClosed;
    return status_;
  }

  void receive(std::string& out, size_t max) override {
    if (status_ != Status::kOpen) return;
    if (buffer_.empty()) buffer_.resize(kReadPiece);
    while (max > 0) {
      int n = ssh_channel_read_nonblocking(channel_, buffer_.data(),
                                           static_cast<uint32_t>(std::min(max, buffer_.size())), 0);
      if (n == 0)
        n = ssh_channel_read_nonblocking(channel_, buffer_.data(),
                                         static_cast<uint32_t>(std::min(max, buffer_.size())), 1);
      if (n > 0) {
        out.append(buffer_.data(), static_cast<size_t>(n));
        max -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 || ssh_channel_is_closed(channel_) || !ssh_is_connected(session_)) status_ = Status::kClosed;
      return;
    }
  }

  void send(std::string& pending) override {
    if (status_ != Status::kOpen) return;
    while (!pending.empty()) {
      const uint32_t window = ssh_channel_window_size(channel_);
      if (window == 0) break;
      const size_t n = std::min({pending.size(), static_cast<size_t>(window), kReadPiece});
      const int sent = ssh_channel_write(channel_, pending.data(), static_cast<uint32_t>(n));
      if (sent == SSH_ERROR) {
        status_ = Status::kClosed;
        return;
      }
      if (sent <= 0) break;
      pending.erase(0, static_cast<size_t>(sent));
    }
    ssh_blocking_flush(session_, 0);
  }

  bool peerClosed() override { return status_ != Status::kOpen; }

  // While the login goes on, the worker waits on the socket itself.
  int fd() const override { return worker_.joinable() || !session_ ? -1 : ssh_get_fd(session_); }

  const CallQuestion* question() const override { return shownAsking_ ? &shownQuestion_ : nullptr; }

  // Hands the answer to the worker (the question is then gone at once).
  void answer(std::string& text) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (sharedAsking_) {
        wipeSecret(sharedAnswer_);
        sharedAnswer_.append(text, 0, std::min(text.size(), kSecretRoom - 1));
        sharedAsking_ = false;
        answerReady_ = true;
      }
    }
    shownAsking_ = false;
    wipeSecret(text);
    wake_.notify_all();
  }

  std::string failureReason() const override { return reason_; }

 private:
  enum class Stage : uint8_t {
    kTcp,
    kHandshake,
    kHostKey,
    kAskHostKey,
    kAuthNone,
    kAgent,
    kKeyFile,
    kKeyOffer,
    kAskPassphrase,
    kKeySign,
    kKeyboard,
    kAskKeyboard,
    kAskPassword,
    kPassword,
    kChannel,
    kPty,
    kShell,
    kDone,
  };

  // The worker: runs the stages until the shell runs or the call fails,
  // waiting on the socket (or for the user's answer) between them.  It
  // touches nothing of the call but its own members and, under the lock,
  // the shared ones.
  void work() {
    for (;;) {
      if (asking_) {
        std::string answer;
        answer.reserve(kSecretRoom);
        {
          std::unique_lock<std::mutex> lock(mutex_);
          wake_.wait(lock, [this] { return stop_ || answerReady_; });
          if (stop_) return;
          answer.append(sharedAnswer_);
          wipeSecret(sharedAnswer_);
          answerReady_ = false;
        }
        takeAnswer(answer);
        wipeSecret(answer);
      } else {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (stop_) return;
        }
        const Stage before = stage_;
        step();
        if (status_ == Status::kPending && !asking_ && stage_ == before) waitForSocket();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (asking_) {
        sharedQuestion_ = question_;
        sharedAsking_ = true;
      }
      if (status_ != Status::kPending) {
        finished_ = true;
        return;
      }
    }
  }

  // Waits a little for the peer (or, while connecting, for the connect).
  void waitForSocket() {
    const int fd = session_ ? ssh_get_fd(session_) : tcp_ ? tcp_->fd() : -1;
    if (fd < 0) {
      usleep(10000);
      return;
    }
    pollfd p{fd, static_cast<short>(session_ ? POLLIN : POLLOUT), 0};
    poll(&p, 1, 20);
  }

  void takeAnswer(std::string& text) {
    asking_ = false;
    switch (stage_) {
      case Stage::kAskHostKey:
        hostKeyAnswer(text);
        break;
      case Stage::kAskPassphrase:
        passphraseAnswer(text);
        break;
      case Stage::kAskKeyboard:
        keyboardAnswer(text);
        break;
      case Stage::kAskPassword:
        takeSecret(text);
        stage_ = Stage::kPassword;
        break;
      default:
        break;
    }
  }

  void step() {
    switch (stage_) {
      case Stage::kTcp:
        return tcpStage();
      case Stage::kHandshake:
        return handshake();
      case Stage::kHostKey:
        return checkHostKey();
      case Stage::kAuthNone:
        return authNone();
      case Stage::kAgent:
        return agent();
      case Stage::kKeyFile:
        return keyFile();
      case Stage::kKeyOffer:
        return keyOffer();
      case Stage::kKeySign:
        return keySign();
      case Stage::kKeyboard:
        return keyboard();
      case Stage::kPassword:
        return password();
      case Stage::kChannel:
        return openChannel();
      case Stage::kPty:
        return requestPty();
      case Stage::kShell:
        return requestShell();
      default:
        return;
    }
  }

  std::string hostName() const {
    return target_.port == 22 ? target_.host : "[" + target_.host + "]:" + std::to_string(target_.port);
  }
  std::string knownHostsFile() const { return home_ + "/.ssh/known_hosts"; }

  void fail(Status status, std::string reason) {
    wipeSecret(secret_);
    freeKeys();
    asking_ = false;
    status_ = status;
    reason_ = std::move(reason);
    stage_ = Stage::kDone;
  }

  void failSsh(const std::string& what) {
    std::string error = session_ ? ssh_get_error(session_) : "";
    fail(Status::kUnreachable, what + (error.empty() ? "" : ": " + error) + "\r\n");
  }

  void ask(Stage stage, std::string text, std::string prompt, bool secret) {
    question_ = CallQuestion{std::move(text), std::move(prompt), secret};
    asking_ = true;
    stage_ = stage;
  }

  void takeSecret(std::string& text) {
    wipeSecret(secret_);
    secret_.append(text, 0, std::min(text.size(), kSecretRoom - 1));
  }

  void tcpStage() {
    switch (tcp_->progress()) {
      case Status::kPending:
        return;
      case Status::kRefused:
        return fail(Status::kRefused, tcp_->failureReason());
      case Status::kUnreachable:
      case Status::kClosed:
        return fail(Status::kUnreachable, tcp_->failureReason());
      case Status::kOpen:
        break;
    }
    const int fd = fcntl(tcp_->fd(), F_DUPFD_CLOEXEC, 0);
    tcp_.reset();
    if (fd < 0) return fail(Status::kUnreachable, "out of file descriptors\r\n");
    session_ = ssh_new();
    if (!session_) {
      close(fd);
      return fail(Status::kUnreachable, "cannot start an SSH session\r\n");
    }
    static std::once_flag logOff;
    std::call_once(logOff, [] { ssh_set_log_callback(noLog); });
    const int quiet = SSH_LOG_NOLOG;
    const int noConfig = 0;
    const unsigned int port = static_cast<unsigned int>(target_.port);
    const std::string sshDir = home_ + "/.ssh";
    const std::string knownHosts = knownHostsFile();
    socket_t socket = fd;
    ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &quiet);
    ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    ssh_options_set(session_, SSH_OPTIONS_FD, &socket);
    ssh_options_set(session_, SSH_OPTIONS_HOST, target_.host.c_str());
    ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session_, SSH_OPTIONS_USER, user_.c_str());
    ssh_options_set(session_, SSH_OPTIONS_SSH_DIR, sshDir.c_str());
    ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
    ssh_set_blocking(session_, 0);
    stage_ = Stage::kHandshake;
  }

  void handshake() {
    const int rc = ssh_connect(session_);
    if (rc == SSH_AGAIN) return;
    if (rc != SSH_OK) return failSsh("SSH handshake with " + target_.host + " failed");
    stage_ = Stage::kHostKey;
  }

  void checkHostKey() {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session_, &key) != SSH_OK)
      return failSsh("no host key from " + target_.host);
    const std::string offered = fingerprint(key);
    const std::string type = keyTypeName(key);
    switch (ssh_session_is_known_server(session_)) {
      case SSH_KNOWN_HOSTS_OK:
        stage_ = Stage::kAuthNone;
        break;
      case SSH_KNOWN_HOSTS_CHANGED:
      case SSH_KNOWN_HOSTS_OTHER:
        fail(Status::kUnreachable, changedKeyText(key, type, offered));
        break;
      case SSH_KNOWN_HOSTS_UNKNOWN:
      case SSH_KNOWN_HOSTS_NOT_FOUND:
        offeredFingerprint_ = offered;
        ask(Stage::kAskHostKey,
            "The authenticity of host '" + hostName() + "' can't be established.\r\n" + type +
                " key fingerprint is " + offered + ".\r\n",
            "Are you sure you want to continue connecting (yes/no/[fingerprint])? ", false);
        break;
      default:
        failSsh("cannot check the host key of " + target_.host);
        break;
    }
    ssh_key_free(key);
  }

  // The refusal of a changed key: both fingerprints and the line to remove.
  std::string changedKeyText(ssh_key offered, const std::string& type, const std::string& offeredPrint) {
    std::string known = "(another key type)";
    std::string where = "in " + knownHostsFile() + " or /etc/ssh/ssh_known_hosts";
    std::ifstream file(knownHostsFile());
    std::string line;
    const std::string host = hostName();
    for (int number = 1; std::getline(file, line); ++number) {
      ssh_knownhosts_entry* entry = nullptr;
      if (ssh_known_hosts_parse_line(host.c_str(), line.c_str(), &entry) != SSH_OK || !entry) continue;
      const bool differs =
          entry->publickey && ssh_key_cmp(entry->publickey, offered, SSH_KEY_CMP_PUBLIC) != 0;
      if (differs) {
        known = keyTypeName(entry->publickey) + " " + fingerprint(entry->publickey);
        where = "line " + std::to_string(number) + " of " + knownHostsFile();
      }
      ssh_knownhosts_entry_free(entry);
      if (differs) break;
    }
    return "HOST KEY OF " + host + " HAS CHANGED: someone may be listening in.\r\nKnown:   " + known +
           "\r\nOffered: " + type + " " + offeredPrint + "\r\nIf the host really has a new key, remove " +
           where + ".\r\n";
  }

  void hostKeyAnswer(const std::string& text) {
    // As OpenSSH: "yes" in any case, or the fingerprint itself pasted back.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "yes" && text != offeredFingerprint_) {
      return fail(Status::kUnreachable, "Host key verification failed.\r\n");
    }
    mkdir((home_ + "/.ssh").c_str(), 0700);
    if (ssh_session_update_known_hosts(session_) != SSH_OK)
      return failSsh("cannot add the host key to " + knownHostsFile());
    stage_ = Stage::kAuthNone;
  }

  void authNone() {
    const int rc = ssh_userauth_none(session_, nullptr);
    if (rc == SSH_AUTH_AGAIN) return;
    if (rc == SSH_AUTH_SUCCESS) {
      stage_ = Stage::kChannel;
      return;
    }
    if (rc == SSH_AUTH_ERROR) return failSsh("login to " + target_.host + " failed");
    methods_ = ssh_userauth_list(session_, nullptr);
    stage_ = Stage::kAgent;
  }

  void agent() {
    const char* socket = std::getenv("SSH_AUTH_SOCK");
    if (!(methods_ & SSH_AUTH_METHOD_PUBLICKEY) || !socket || !*socket) {
      stage_ = Stage::kKeyFile;
      return;
    }
    const int rc = ssh_userauth_agent(session_, nullptr);
    if (rc == SSH_AUTH_AGAIN) return;
    if (rc == SSH_AUTH_SUCCESS) {
      stage_ = Stage::kChannel;
      return;
    }
    if (!ssh_is_connected(session_)) return failSsh("login to " + target_.host + " failed");
    stage_ = Stage::kKeyFile;
  }

  void freeKeys() {
    if (publicKey_) ssh_key_free(publicKey_);
    if (privateKey_) ssh_key_free(privateKey_);
    publicKey_ = privateKey_ = nullptr;
  }

  // The next key file with a public key to offer; past the last, the
  // interactive methods.
  void keyFile() {
    freeKeys();
    keyAccepted_ = false;
    if (!(methods_ & SSH_AUTH_METHOD_PUBLICKEY)) keyIndex_ = kKeyFiles.size();
    while (keyIndex_ < kKeyFiles.size()) {
      keyPath_ = home_ + "/.ssh/" + kKeyFiles[keyIndex_++];
      if (!fileExists(keyPath_)) continue;
      if (ssh_pki_import_pubkey_file((keyPath_ + ".pub").c_str(), &publicKey_) == SSH_OK) {
        stage_ = Stage::kKeyOffer;
        return;
      }
      // No .pub beside it: the private key must be read first.
      if (loadPrivateKey(nullptr) && ssh_pki_export_privkey_to_pubkey(privateKey_, &publicKey_) == SSH_OK) {
        stage_ = Stage::kKeyOffer;
        return;
      }
      if (passphraseWanted_) {
        passphraseTries_ = 0;
        askPassphrase("");
        return;
      }
    }
    afterKeys();
  }

  void afterKeys() {
    if (methods_ & SSH_AUTH_METHOD_INTERACTIVE) {
      stage_ = Stage::kKeyboard;
    } else if (methods_ & SSH_AUTH_METHOD_PASSWORD) {
      askPassword("");
    } else {
      denied();
    }
  }

  void denied() {
    fail(Status::kUnreachable,
         "Permission denied: " + user_ + "@" + target_.host + " did not accept the login.\r\n");
  }

  // Reads the private key; false when it cannot (passphraseWanted_ tells
  // whether a passphrase would open it).
  bool loadPrivateKey(const char* passphrase) {
    passphraseWanted_ = false;
    if (privateKey_) ssh_key_free(privateKey_);
    privateKey_ = nullptr;
    const int rc =
        ssh_pki_import_privkey_file(keyPath_.c_str(), passphrase, passphrase ? nullptr : notePassphraseWanted,
                                    passphrase ? nullptr : &passphraseWanted_, &privateKey_);
    return rc == SSH_OK && privateKey_;
  }

  void askPassphrase(const std::string& before) {
    ask(Stage::kAskPassphrase, before, "Enter passphrase for key '" + keyPath_ + "': ", true);
  }

  void keyOffer() {
    const int rc = ssh_userauth_try_publickey(session_, nullptr, publicKey_);
    if (rc == SSH_AUTH_AGAIN) return;
    if (rc == SSH_AUTH_ERROR) return failSsh("login to " + target_.host + " failed");
    if (rc != SSH_AUTH_SUCCESS) {
      stage_ = Stage::kKeyFile;
      return;
    }
    keyAccepted_ = true;
    if (privateKey_ || loadPrivateKey(nullptr)) {
      stage_ = Stage::kKeySign;
    } else if (passphraseWanted_) {
      passphraseTries_ = 0;
      askPassphrase("");
    } else {
      stage_ = Stage::kKeyFile;
    }
  }

  void passphraseAnswer(std::string& text) {
    takeSecret(text);
    wipeSecret(text);
    const bool opened = loadPrivateKey(secret_.c_str());
    wipeSecret(secret_);
    if (!opened) {
      if (++passphraseTries_ < kPassphraseTries) return askPassphrase("Bad passphrase, try again.\r\n");
      stage_ = Stage::kKeyFile;
      return;
    }
    if (!publicKey_ && ssh_pki_export_privkey_to_pubkey(privateKey_, &publicKey_) != SSH_OK) {
      stage_ = Stage::kKeyFile;
      return;
    }
    // A key read without its .pub file has not been offered yet.
    stage_ = keyAccepted_ ? Stage::kKeySign : Stage::kKeyOffer;
  }

  void keySign() {
    const int rc = ssh_userauth_publickey(session_, nullptr, privateKey_);
    if (rc == SSH_AUTH_AGAIN) return;
    if (rc == SSH_AUTH_SUCCESS) {
      freeKeys();
      stage_ = Stage::kChannel;
      return;
    }
    if (rc == SSH_AUTH_ERROR) return failSsh("login to " + target_.host + " failed");
    stage_ = Stage::kKeyFile;
  }

  void keyboard() {
    const int rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
    if (rc == SSH_AUTH_AGAIN) return;
    if (rc == SSH_AUTH_SUCCESS) {
      stage_ = Stage::kChannel;
      return;
    }
    if (rc == SSH_AUTH_INFO) {
      promptCount_ = ssh_userauth_kbdint_getnprompts(session_);
      promptIndex_ = 0;
      if (promptCount_ <= 0) return;  // an empty round: answered by calling again
      std::string text;
      for (const char* line :
           {ssh_userauth_kbdint_getname(session_), ssh_userauth_kbdint_getinstruction(session_)})
        if (line && *line) text += printable(line) + "\r\n";
      if (keyboardTries_ > 0) text = "Permission denied, please try again.\r\n" + text;
      return askKeyboard(text);
    }
    if (rc == SSH_AUTH_ERROR) return failSsh("login to " + target_.host + " failed");
    // Denied: the server starts a new round when it allows another try.
    if (++keyboardTries_ < kPasswordTries) return;
    if ((methods_ & SSH_AUTH_METHOD_PASSWORD) && !triedPassword_) return askPassword("");
    denied();
  }

  void askKeyboard(const std::string& text) {
    char echo = 0;
    const char* prompt = ssh_userauth_kbdint_getprompt(session_, static_cast<unsigned>(promptIndex_), &echo);
    ask(Stage::kAskKeyboard, text, printable(prompt ? prompt : "Password: "), echo == 0);
  }

  void keyboardAnswer(std::string& text) {
    takeSecret(text);
    const int rc =
        ssh_userauth_kbdint_setanswer(session_, static_cast<unsigned>(promptIndex_), secret_.c_str());
    wipeSecret(secret_);
    if (rc < 0) return failSsh("login to " + target_.host + " failed");
    if (++promptIndex_ < promptCount_) return askKeyboard("");
    stage_ = Stage::kKeyboard;
  }

  void askPassword(const std::string& before) {
    triedPassword_ = true;
    ask(Stage::kAskPassword, before, user_ + "@" + target_.host + "'s password: ", true);
  }

  void password() {
    const int rc = ssh_userauth_password(session_, nullptr, secret_.c_str());
    if (rc == SSH_AUTH_AGAIN) return;
    wipeSecret(secret_);
    if (rc == SSH_AUTH_SUCCESS) {
      stage_ = Stage::kChannel;
      return;
    }
    if (rc == SSH_AUTH_ERROR) return failSsh("login to " + target_.host + " failed");
    if (++passwordTries_ < kPasswordTries) return askPassword("Permission denied, please try again.\r\n");
    denied();
  }

  void openChannel() {
    if (!channel_) channel_ = ssh_channel_new(session_);
    if (!channel_) return failSsh("cannot open a channel to " + target_.host);
    const int rc = ssh_channel_open_session(channel_);
    if (rc == SSH_AGAIN) return;
    if (rc != SSH_OK) return failSsh("cannot open a session on " + target_.host);
    stage_ = Stage::kPty;
  }

  void requestPty() {
    const int rc =
        ssh_channel_request_pty_size(channel_, target_.terminalType.c_str(), target_.columns, target_.rows);
    if (rc == SSH_AGAIN) return;
    if (rc != SSH_OK) return failSsh("no terminal on " + target_.host);
    stage_ = Stage::kShell;
  }

  void requestShell() {
    const int rc = ssh_channel_request_shell(channel_);
    if (rc == SSH_AGAIN) return;
    if (rc != SSH_OK) return failSsh("no shell on " + target_.host);
    stage_ = Stage::kDone;
    status_ = Status::kOpen;
  }

  // Text from the server shown on the screen: controls other than tab become '?'.
  static std::string printable(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      out += c == '\n'                           ? std::string("\r\n")
             : (c < 32 && c != '\t') || c == 127 ? std::string("?")
                                                 : std::string(1, *p);
    }
    return out;
  }

  // Shared between the worker and the modem's thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;          // the call is abandoned
  bool finished_ = false;      // the worker has ended: status_ and the session are the modem's
  bool sharedAsking_ = false;  // sharedQuestion_ waits for an answer
  CallQuestion sharedQuestion_;
  bool answerReady_ = false;  // sharedAnswer_ holds the user's answer
  std::string sharedAnswer_;
  // The modem's thread's own: the question it shows.
  bool shownAsking_ = false;
  CallQuestion shownQuestion_;

  std::thread worker_;
  SshTarget target_;
  std::unique_ptr<TcpCall> tcp_;  // while connecting
  std::string home_;
  std::string user_;
  ssh_session session_ = nullptr;
  ssh_channel channel_ = nullptr;
  Stage stage_ = Stage::kTcp;
  Status status_ = Status::kPending;
  std::string reason_;
  std::string offeredFingerprint_;  // of a host key not known yet
  bool asking_ = false;
  CallQuestion question_;
  std::string secret_;  // a typed passphrase or password while in use
  int methods_ = 0;
  size_t keyIndex_ = 0;
  bool keyAccepted_ = false;  // the server would take the key being tried
  std::string keyPath_;
  ssh_key publicKey_ = nullptr;
  ssh_key privateKey_ = nullptr;
  bool passphraseWanted_ = false;
  int passphraseTries_ = 0;
  int keyboardTries_ = 0;
  int promptCount_ = 0;
  int promptIndex_ = 0;
  int passwordTries_ = 0;
  bool triedPassword_ = false;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<TcpCall> placeSshCall(const SshTarget& target) { return std::make_unique<SshCall>(target); }

}  // namespace platform::modem
