#!/usr/bin/env bash
# Regenerates the committed seed corpus of the reply-parsers target: answers of the enrolment
# server and of the attribute-certificate service as the fake server in tests/support sends them,
# and a few that break the rules. Run from anywhere; writes into ./corpus.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus/reply_parsers"
rm -rf "$corpus"
mkdir -p "$corpus"
cd "$corpus"

statement='<statement>This message comes from approved keystead enrolment software</statement>'
envelope() { printf '<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><r>%s</r></soapenv:Body></soapenv:Envelope>' "$1"; }
b64() { printf '%s' "$1" | base64 -w0; }
field() { printf '<item title="%s" name="%s" type="%s" encoding="UTF8String" hidden="%s">%s</item>' "$1" "$2" "$3" "$4" "$(b64 "$5")"; }

term=$(b64 '<term name="term" title="Term">VGV4dA==</term><date name="date">2026</date>')
envelope "$statement<certificate>$(field Name CN CN false 'Maria Exemplo')<mail name=\"email\">$(b64 'm@x')</mail></certificate><noncertificate>$(field Store ncaKeystore text true HW_KEYSTORE)</noncertificate><docToSign>$term</docToSign><ous>$(field Unit OU OU false Enrolment)</ous><sans>$(field Mail email emailAddress false maria@example.org)</sans>" > personal-data
envelope "$statement<certificateChain><c type=\"endUser\">TUlJ</c><c type=\"caCert\">Q0E=</c><c type=\"rootCaCert\">Uk9PVA==</c><c type=\"crl\">Q1JM</c></certificateChain>" > certificate-chain
envelope "$statement<code>ERR00023</code><message>Refused</message>" > error-code
envelope "$statement<code>ERR00023</code><error><errorCode>ERR00023</errorCode><errorMessage>Refused ERR00023</errorMessage></error>" > error-element
envelope "$statement" > accepted
printf '<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body><env:Fault><faultcode>env:Server</faultcode><faultstring>Maintenance</faultstring><detail><st:messages xmlns:st="urn:fake">Service stopped</st:messages></detail></env:Fault>%s</env:Body></env:Envelope>' "$statement" > fault
envelope "$statement$statement" > two-statements
envelope "<obterCertsAttr><attributeCertificate>QUMx</attributeCertificate> <attributeCertificate>QUMy</attributeCertificate></obterCertsAttr>" > attribute-certificates
envelope "<code>XYZ00001</code>" > attribute-error
# The chain after a document type, a comment, a processing instruction and in a CDATA section.
printf '<?xml version="1.0"?>\n<!DOCTYPE soapenv:Envelope [<!ENTITY e "a=b"><!ATTLIST c note CDATA #IMPLIED>]>' > markup
envelope "$statement<!-- a=b --><?note a=b?><certificateChain><c type=\"endUser\"><![CDATA[TUlJ]]></c><c type=\"rootCaCert\">Uk9PVA==</c></certificateChain>" >> markup
printf 'Service Unavailable' > plain-text
: > empty
