#!/bin/sh
# Signs the installer for the update server: sign_setup.sh PRIVATE_KEY.pem
# [INSTALLER]. Writes INSTALLER.sig (a raw Ed25519 signature, as the update
# script checks it) and prints the public key text that chat.ini's [Update]
# PublicKey must hold for copies to accept it. INSTALLER defaults to
# build/dist/kelvo_setup. Put both files on the server as
# distr/program/chats/kelvo/kelvo_setup and kelvo_setup.sig.
#
# A new key pair: openssl genpkey -algorithm ed25519 -out key.pem
set -eu
key=$1
setup=${2:-build/dist/kelvo_setup}
openssl pkeyutl -sign -inkey "$key" -rawin -in "$setup" -out "$setup.sig"
public=$(openssl pkey -in "$key" -pubout | sed -n '2p')
pem=$(mktemp)
trap 'rm -f "$pem"' EXIT
openssl pkey -in "$key" -pubout >"$pem"
openssl pkeyutl -verify -pubin -inkey "$pem" -rawin -in "$setup" -sigfile "$setup.sig" >/dev/null
echo "PublicKey=$public"
