"""ResNet-18 for ONNX Runtime: the reference of the tests and the peer of the benchmark.

It shares only the weights with the default network. No layers are folded or fused here.
"""

from onnx import TensorProto, helper, numpy_helper

from default_network import read_weights, weights_file


def onnx_model():
    """Returns the serialised model, from the input "image" to the output "embedding"."""
    weights = read_weights(weights_file())
    nodes = []

    def node(kind, *inputs, output=None, **attributes):
        output = output or f"node{len(nodes)}"
        nodes.append(helper.make_node(kind, inputs, [output], **attributes))
        return output

    def window(size, stride):
        return {"kernel_shape": [size] * 2, "pads": [size // 2] * 4, "strides": [stride] * 2}

    def conv_norm(x, conv, norm, size, stride):
        x = node("Conv", x, f"{conv}.weight", **window(size, stride))
        statistics = (f"{norm}.{p}" for p in ("weight", "bias", "running_mean", "running_var"))
        return node("BatchNormalization", x, *statistics)

    x = node("MaxPool", node("Relu", conv_norm("image", "conv1", "bn1", 7, 2)), **window(3, 2))
    for block in (f"layer{layer}.{index}" for layer in "1234" for index in "01"):
        shrinks = f"{block}.downsample.0.weight" in weights
        y = node("Relu", conv_norm(x, f"{block}.conv1", f"{block}.bn1", 3, 2 if shrinks else 1))
        y = conv_norm(y, f"{block}.conv2", f"{block}.bn2", 3, 1)
        if shrinks:
            x = conv_norm(x, f"{block}.downsample.0", f"{block}.downsample.1", 1, 2)
        x = node("Relu", node("Add", y, x))
    node("Flatten", node("GlobalAveragePool", x), output="embedding")

    graph = helper.make_graph(
        nodes,
        "resnet18",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 112, 112])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [1, 512])],
        [numpy_helper.from_array(v, name) for name, v in weights.items() if name[:3] != "fc."],
    )
    model = helper.make_model(graph, ir_version=7, opset_imports=[helper.make_opsetid("", 13)])
    return model.SerializeToString()
