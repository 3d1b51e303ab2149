# Sourced by lan.sh, flood.sh and scale.sh: a LAN of network namespaces on
# one bridge (192.0.2.0/24). Every namespace made is added to NAMESPACES,
# which the caller's clean-up deletes.

# lan_bridge NAME: the namespace holding the bridge br0.
lan_bridge() {
    ip netns add "$1"
    NAMESPACES="$1 $NAMESPACES"
    ip -n "$1" link add br0 type bridge
    ip -n "$1" link set br0 up
}

# lan_host BRIDGE NAMESPACE INDEX ADDRESS: a host namespace whose v0 is
# joined to the bridge as eINDEX.
lan_host() {
    ip netns add "$2"
    NAMESPACES="$2 $NAMESPACES"
    ip -n "$1" link add "e$3" type veth peer name v0 netns "$2"
    ip -n "$1" link set "e$3" master br0 up
    ip -n "$2" addr add "$4/24" broadcast 192.0.2.255 dev v0
    ip -n "$2" link set v0 up
    ip -n "$2" link set lo up
    # So 255.255.255.255 leaves through the veth, never anywhere else.
    ip -n "$2" route add default dev v0
}
