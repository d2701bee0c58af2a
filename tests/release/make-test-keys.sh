#!/usr/bin/env bash
# Makes the throwaway keys that the release test signs with, in DIR:
#
#   tests/release/make-test-keys.sh DIR
#
#   ca.pem                  a certificate authority of its own
#   signer.p12              a code-signing key and certificate from it, whose
#   password                password this file holds
#   wrong-password          another password
#   not-for-code.p12        a key whose certificate is for web servers only
#                           (same password)
#   broken.p12              a file that is no PKCS#12 at all
#   tsa.pem, tsa.key        the authority's time-stamping certificate and key
#   tsa.cnf                 what `openssl ts -reply` needs to stamp with them
#   softhsm2.conf           a SoftHSM token (SOFTHSM2_CONF) that holds the
#   pin, wrong-pin          code-signing key as object "signer", its PIN
#                           and another PIN; signer.pem is its certificate
set -euo pipefail
mkdir -p "$1"
dir=$(realpath "$1")
cd "$dir"

ossl() { openssl "$@" 2>/dev/null; }
ossl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 \
    -subj "/CN=KDX release test authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign

# issue NAME SUBJECT EXTENSIONS...: NAME.key and NAME.pem, signed by the authority.
issue() {
  local name=$1 subject=$2; shift 2
  printf '%s\n' basicConstraints=CA:FALSE "$@" >"$name.ext"
  ossl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=$subject"
  ossl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
      -extfile "$name.ext" -out "$name.pem"
}
issue signer "KDX release test signer" keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning
issue web "KDX release test web server" keyUsage=critical,digitalSignature extendedKeyUsage=serverAuth
issue tsa "KDX release test time stamps" keyUsage=critical,digitalSignature \
    extendedKeyUsage=critical,timeStamping

echo 'test password 1' >password
echo 'test password 2' >wrong-password
ossl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
    -passout file:password -out signer.p12
ossl pkcs12 -export -inkey web.key -in web.pem -certfile ca.pem \
    -passout file:password -out not-for-code.p12
head -c 2000 /dev/urandom >broken.p12

cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = stamps
[ stamps ]
serial = $dir/tsa.serial
signer_cert = $dir/tsa.pem
signer_key = $dir/tsa.key
certs = $dir/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
echo 01 >tsa.serial

# The code-signing key in a software token, as a hardware one would hold it.
mkdir -p tokens
printf 'directories.tokendir = %s\nobjectstore.backend = file\n' "$dir/tokens" >softhsm2.conf
export SOFTHSM2_CONF=$dir/softhsm2.conf
echo 2468 >pin
echo 1357 >wrong-pin
softhsm2-util --init-token --free --label kdx --pin 2468 --so-pin 97531 >/dev/null
ossl pkcs8 -topk8 -nocrypt -in signer.key -out signer.p8
softhsm2-util --import signer.p8 --token kdx --label signer --id 01 --pin 2468 >/dev/null
rm -f signer.p8
