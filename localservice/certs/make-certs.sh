#!/bin/sh
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Makes the test authorities and server certificates of the local service.
# The results are committed; run again only to replace them.
#   ca.pem / ca-key.pem              the authority clients trust
#   good.pem / good-key.pem          IP:127.0.0.1, valid for 100 years
#   expired.pem / expired-key.pem    IP:127.0.0.1, valid only in 2020
#   wronghost.pem / wronghost-key.pem  DNS:wrong.example only
#   unknownca.pem / unknownca-key.pem  IP:127.0.0.1, signed by other-ca.pem
#   other-ca.pem / other-ca-key.pem  an authority no client trusts
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/ca.cnf" <<'CNF'
[ ca ]
default_ca = testca
[ testca ]
dir = WORKDIR
database = $dir/index.txt
new_certs_dir = $dir
serial = $dir/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
organizationName = optional
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca_ext ]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ ip_ext ]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ wrong_ext ]
basicConstraints = critical,CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
sed -i "s|WORKDIR|$work|" "$work/ca.cnf"
: > "$work/index.txt"
echo 1000 > "$work/serial"

# Self-signed authority: $1 name, $2 common name.
# Fixed dates, so the files do not depend on the clock of the machine that made them.
make_ca() {
    openssl req -new -newkey rsa:2048 -nodes -keyout "$1-key.pem" -out "$work/$1.csr" \
        -subj "/O=Brisvane Test/CN=$2" -config "$work/ca.cnf" 2>/dev/null
    openssl ca -batch -selfsign -config "$work/ca.cnf" -keyfile "$1-key.pem" \
        -extensions ca_ext -startdate 20190101000000Z -enddate 21270101000000Z -notext \
        -in "$work/$1.csr" -out "$1.pem" 2>/dev/null
}

# Server certificate: $1 name, $2 signing authority, $3 extension section,
# $4 first day, $5 day after the last (both YYYYMMDDhhmmssZ).
make_server() {
    openssl req -new -newkey rsa:2048 -nodes -keyout "$1-key.pem" -out "$work/$1.csr" \
        -subj "/O=Brisvane Test/CN=$1" -config "$work/ca.cnf" 2>/dev/null
    openssl ca -batch -config "$work/ca.cnf" -cert "$2.pem" -keyfile "$2-key.pem" \
        -extensions "$3" -startdate "$4" -enddate "$5" -notext \
        -in "$work/$1.csr" -out "$1.pem" 2>/dev/null
}

make_ca ca "Brisvane Test CA"
make_ca other-ca "Brisvane Untrusted CA"
make_server good ca ip_ext 20260101000000Z 21260101000000Z
make_server expired ca ip_ext 20200101000000Z 20210101000000Z
make_server wronghost ca wrong_ext 20260101000000Z 21260101000000Z
make_server unknownca other-ca ip_ext 20260101000000Z 21260101000000Z
chmod 644 ./*.pem
echo "certificates written to $(pwd)"
