#!/bin/sh
# Writes the certificates the TLS suite serves on 127.0.0.1. Run once; the results are
# committed and the keys of the two roots are thrown away. Every certificate but the expired
# one is valid from 2020 to 2056.
#   root.pem               the test root, trusted by the suite
#   good.pem/.key          127.0.0.1, issued by the root
#   expired.pem/.key       127.0.0.1, issued by the root, valid in 2010 only
#   other_host.pem/.key    altro.vellutara.invalid, issued by the root
#   self_signed.pem/.key   127.0.0.1, signed by its own key
#   unknown_root.pem/.key  127.0.0.1, issued by a root nobody trusts
set -eu
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
from=20200101000000Z
until=20560101000000Z

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# A signer: its folder holds the key, and the certificate once issued.
signer() {  # name, key file
    mkdir -p "$1"
    cp "$2" "$1/key.pem"
    : > "$1/index.txt"
    cat > "$1/ca.cnf" <<CNF
[ca]
default_ca = signer
[signer]
dir = $work/$1
database = \$dir/index.txt
new_certs_dir = \$dir
certificate = \$dir/cert.pem
private_key = \$dir/key.pem
default_md = sha256
policy = anything
unique_subject = no
rand_serial = yes
[anything]
commonName = supplied
[root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = \$ENV::SAN
CNF
}

# Issues a certificate for the key: by the signer, or by the key itself with -selfsign.
issue() {  # signer, key file, common name, extensions, subject alternative name, start, end, out
    openssl req -new -key "$2" -subj "/CN=$3" -out "$work/request.csr"
    SAN="$5" openssl ca -batch -notext -config "$1/ca.cnf" -extensions "$4" -startdate "$6" \
        -enddate "$7" -in "$work/request.csr" -out "$8" ${9:-} 2>/dev/null
}

for name in root unknown; do
    key "$name.key"
    signer "$name" "$name.key"
    issue "$name" "$name.key" "Vellutara test $name" root "" "$from" "$until" \
        "$name/cert.pem" -selfsign
done
cp root/cert.pem "$out/root.pem"

leaf() {  # signer, name, subject alternative name, start, end
    key "$out/$2.key"
    issue "$1" "$out/$2.key" "Vellutara test $2" leaf "$3" "$4" "$5" "$out/$2.pem"
}
leaf root good "IP:127.0.0.1" "$from" "$until"
leaf root expired "IP:127.0.0.1" 20100101000000Z 20110101000000Z
leaf root other_host "DNS:altro.vellutara.invalid" "$from" "$until"
leaf unknown unknown_root "IP:127.0.0.1" "$from" "$until"

key "$out/self_signed.key"
signer self "$out/self_signed.key"
issue self "$out/self_signed.key" "Vellutara test self_signed" leaf "IP:127.0.0.1" "$from" \
    "$until" "$out/self_signed.pem" -selfsign
