/*
 * Makes a node with the row's maker and stamps the row's name and traits on it.
 */
#include "engine/hxKobuNodeType.h"

#include "engine/hxKobuNode.h"

std::shared_ptr<hxKobuNode> hxKobuNodeType::create() const {
    if (!make) {
        return nullptr;
    }
    std::shared_ptr<hxKobuNode> node = make();
    node->setType(name, traits);
    return node;
}
